// AutoMTLS material: a fresh ECDSA key with a self-signed certificate for "localhost" (made at
// every start, never stored), and the checks on the certificate the host sends. The key and
// its signature are nettle's, the certificate's DER is written here; the checks are OpenSSL's,
// except the quick one the plugin makes before its handshake line. Functions are safe to call
// from any thread.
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
// Serial number: 16 random bytes. nullopt (with `error` set) when the system gives no random
// bytes.
std::optional<Certificate> MakeSelfSignedCertificate(std::string* error);

// The check made before the handshake line, without OpenSSL: `pem` holds a CERTIFICATE block
// whose base64 decodes to one DER SEQUENCE. The full parse is the TLS server's (TlsServer), when
// it starts.
bool LooksLikeCertificatePem(std::string_view pem);

// True when `pem` holds at least one certificate OpenSSL can parse; otherwise `error` says why.
bool ParseCertificatePem(std::string_view pem, std::string* error);

// The PEM form of a DER certificate ("" when it does not parse).
std::string DerToPem(std::string_view der);

// `what`, then ": " and OpenSSL's first queued error when there is one; the queue is cleared.
std::string OpensslError(const std::string& what);

}  // namespace tfplugin
