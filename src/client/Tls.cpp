#include "client/Tls.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <cstdlib>
#include <mutex>
#include <string>

namespace client {
namespace {

bool exists(const char* path) { return path && ::access(path, R_OK) == 0; }

bool isAddress(const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

// The statically linked binary knows only the trust store location of the system it was built
// on. Where that location is missing and no variable names another, the usual locations of
// other Linux systems are used (the first bundle found, and every certificate directory found).
void addSystemRoots(SSL_CTX* ctx) {
  static const char* const kBundles[] = {
      "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Alpine
      "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
      "/etc/ssl/ca-bundle.pem",                             // openSUSE
      "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // RHEL 7 and later
      "/etc/ssl/cert.pem",                                  // Alpine, Void
  };
  static const char* const kDirectories[] = {"/etc/ssl/certs", "/etc/pki/tls/certs"};
  const char* file = std::getenv(X509_get_default_cert_file_env());
  if ((!file || !*file) && !exists(X509_get_default_cert_file())) {
    for (const char* bundle : kBundles) {
      if (exists(bundle)) {
        SSL_CTX_load_verify_locations(ctx, bundle, nullptr);
        break;
      }
    }
  }
  const char* dir = std::getenv(X509_get_default_cert_dir_env());
  if ((!dir || !*dir) && !exists(X509_get_default_cert_dir())) {
    for (const char* d : kDirectories) {
      if (exists(d)) SSL_CTX_load_verify_locations(ctx, nullptr, d);
    }
  }
}

}  // namespace

void setUpClientContext(SSL_CTX* ctx) {
  SSL_CTX_set_options(
      ctx, SSL_OP_ALL | SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1);
  SSL_CTX_set_default_verify_paths(ctx);
  addSystemRoots(ctx);
  ERR_clear_error();  // a location that does not load is not an error of the exchange
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
}

SSL_CTX* sharedClientContext() {
  // What decides the roots: the two variables, and the bundle file's identity and age.
  auto text = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  std::string file = text(X509_get_default_cert_file_env());
  std::string key = file + '\n' + text(X509_get_default_cert_dir_env());
  struct stat st {};
  if (::stat(file.empty() ? X509_get_default_cert_file() : file.c_str(), &st) == 0) {
    key += '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
           std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec);
  }
  static std::mutex mu;
  static std::string builtFor;
  static SSL_CTX* built = nullptr;
  std::lock_guard<std::mutex> lock(mu);
  if (!built || builtFor != key) {
    SSL_CTX* fresh = SSL_CTX_new(TLS_client_method());
    if (!fresh) return nullptr;
    setUpClientContext(fresh);
    if (built) SSL_CTX_free(built);
    built = fresh;
    builtFor = key;
  }
  SSL_CTX_up_ref(built);
  return built;
}

bool expectPeerName(SSL* ssl, const std::string& host) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (isAddress(host)) {
    std::string address = host.substr(0, host.find('%'));
    return X509_VERIFY_PARAM_set1_ip_asc(param, address.c_str()) == 1;
  }
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1 &&
         SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

std::optional<std::string> certificateFailure(const SSL* ssl) {
  long verify = SSL_get_verify_result(ssl);
  if (verify == X509_V_OK) return std::nullopt;
  return std::string("tls: failed to verify certificate: ") + X509_verify_cert_error_string(verify);
}

}  // namespace client
