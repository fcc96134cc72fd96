#include "tfplugin/Credentials.h"

#include <grpcpp/security/server_credentials.h>

#include "tfplugin/AutoTls.h"

namespace tfplugin {

std::optional<ServerCredentials> CredentialsFor(const char* clientCertPem, std::string* error) {
  if (clientCertPem == nullptr || *clientCertPem == '\0') {
    return ServerCredentials{grpc::InsecureServerCredentials(), ""};
  }
  std::string why;
  if (!ParseCertificatePem(clientCertPem, &why)) {
    if (error) *error = "PLUGIN_CLIENT_CERT holds no usable certificate: " + why;
    return std::nullopt;
  }
  std::optional<Certificate> own = MakeSelfSignedCertificate(&why);
  if (!own) {
    if (error) *error = "cannot make the plugin's TLS certificate: " + why;
    return std::nullopt;
  }
  grpc::SslServerCredentialsOptions ssl(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
  ssl.pem_root_certs = clientCertPem;
  ssl.pem_key_cert_pairs.push_back({own->keyPem, own->certPem});
  return ServerCredentials{grpc::SslServerCredentials(ssl), own->certDer};
}

}  // namespace tfplugin
