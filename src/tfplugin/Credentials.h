// The transport security of the plugin's server: mutual TLS (AutoMTLS) when the host sends its
// certificate in PLUGIN_CLIENT_CERT, plaintext otherwise (the listener is a unix socket or
// loopback TCP). The AutoTls material; the TLS server made from it is TlsServer's.
// Safe to call from any thread.
#pragma once

#include <optional>
#include <string>

namespace tfplugin {

struct ServerCredentials {
  std::string hostCertPem;  // the certificate the host connects with; "" in plaintext
  std::string keyPem;       // the plugin's own key and certificate; "" in plaintext
  std::string certPem;
  std::string certDer;  // the plugin's own certificate for the handshake line; "" in plaintext
};

// The credentials for the host's certificate PEM (null or "": plaintext). nullopt, with
// `error` set to the complaint line, when the host's certificate is unusable or the plugin's
// own cannot be made. Cheap enough for the time before the handshake line: OpenSSL is not
// started.
std::optional<ServerCredentials> CredentialsFor(const char* clientCertPem, std::string* error);

}  // namespace tfplugin
