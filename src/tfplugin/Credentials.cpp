/*
 * Chooses plaintext or mutual TLS from the host's certificate text, checking that text before
 * spending work on a new key.
 */
#include "tfplugin/Credentials.h"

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
  // Filled by position: the order must match ServerCredentials, whose members are all strings, so
  // a swap would still compile.
  return ServerCredentials{clientCertPem, own->keyPem, own->certPem, own->certDer};
}

}  // namespace tfplugin
