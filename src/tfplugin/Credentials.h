// The transport security of the plugin's gRPC server: mutual TLS (AutoMTLS) when the host
// sends its certificate in PLUGIN_CLIENT_CERT, plaintext otherwise (the listener is a unix
// socket or loopback TCP). Built on gRPC's SSL credentials and the AutoTls material.
// Safe to call from any thread.
#pragma once

#include <grpcpp/security/server_credentials.h>

#include <memory>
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
// own cannot be made. Cheap enough for the time before the handshake line: neither gRPC nor
// OpenSSL is started.
std::optional<ServerCredentials> CredentialsFor(const char* clientCertPem, std::string* error);

// gRPC's credentials for them: the server requires and verifies the host's certificate.
std::shared_ptr<grpc::ServerCredentials> GrpcCredentials(const ServerCredentials& creds);

}  // namespace tfplugin
