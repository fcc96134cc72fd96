#include "tfplugin/Credentials.h"

#include <grpcpp/security/server_credentials.h>

#include "tfplugin/AutoTls.h"

namespace tfplugin {

std::optional<ServerCredentials> CredentialsFor(const char* clientCertPem, std::string* error) {
  if (clientCertPem == nullptr || *clientCertPem == '\0') return ServerCredentials{};
  if (!LooksLikeCertificatePem(clientCertPem)) {
    if (error) *error = "PLUGIN_CLIENT_CERT holds no usable certificate: no PEM certificate";
    return std::nullopt;
  }
  std::string why;
  std::optional<Certificate> own = MakeSelfSignedCertificate(&why);
  if (!own) {
    if (error) *error = "cannot make the plugin's TLS certificate: " + why;
    return std::nullopt;
  }
  return ServerCredentials{clientCertPem, own->keyPem, own->certPem, own->certDer};
}

std::shared_ptr<grpc::ServerCredentials> GrpcCredentials(const ServerCredentials& creds) {
  if (creds.hostCertPem.empty()) return grpc::InsecureServerCredentials();
  grpc::SslServerCredentialsOptions ssl(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
  ssl.pem_root_certs = creds.hostCertPem;
  ssl.pem_key_cert_pairs.push_back({creds.keyPem, creds.certPem});
  return grpc::SslServerCredentials(ssl);
}

}  // namespace tfplugin
