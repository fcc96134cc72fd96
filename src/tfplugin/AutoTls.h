// AutoMTLS material: a fresh ECDSA key with a self-signed certificate for "localhost" (made at
// every start, never stored), and the checks on the certificate the host sends. Built on
// OpenSSL. Functions are safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tfplugin {

struct Certificate {
  std::string keyPem;   // PKCS#8 private key
  std::string certPem;  // the certificate
  std::string certDer;  // the same certificate, DER bytes (for the handshake line)
};

// A new ECDSA P-256 key and a self-signed certificate: subject CN=localhost, SAN DNS:localhost,
// CA, usable for TLS server and client authentication, valid from 30 s ago for one year.
// nullopt (with `error` set) when OpenSSL fails.
std::optional<Certificate> MakeSelfSignedCertificate(std::string* error);

// True when `pem` holds at least one certificate OpenSSL can parse; otherwise `error` says why.
bool ParseCertificatePem(std::string_view pem, std::string* error);

// The PEM form of a DER certificate ("" when it does not parse).
std::string DerToPem(std::string_view der);

}  // namespace tfplugin
