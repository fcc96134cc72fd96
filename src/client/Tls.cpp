#include "client/Tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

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

// Calls `each` with every certificate of the PEM text.
template <class Each>
void forEachPemCertificate(std::string_view pem, Each each) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    each(cert);
    X509_free(cert);
  }
  ERR_clear_error();  // the end of the text reads as an error
}

// "a.example, 10.0.0.1": the DNS names and addresses of the certificate's subject alternative
// names, or its common name when it has none.
std::string namesOf(X509* cert) {
  std::string out;
  auto add = [&](const std::string& name) { out += (out.empty() ? "" : ", ") + name; };
  auto* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
    if (n->type == GEN_DNS) {
      const ASN1_STRING* s = n->d.dNSName;
      add(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                      static_cast<size_t>(ASN1_STRING_length(s))));
    } else if (n->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* ip = n->d.iPAddress;
      const unsigned char* b = ASN1_STRING_get0_data(ip);
      if (ASN1_STRING_length(ip) == 4) {
        add(boost::asio::ip::address_v4({b[0], b[1], b[2], b[3]}).to_string());
      } else if (ASN1_STRING_length(ip) == 16) {
        boost::asio::ip::address_v6::bytes_type bytes;
        std::copy(b, b + 16, bytes.begin());
        add(boost::asio::ip::address_v6(bytes).to_string());
      }
    }
  }
  GENERAL_NAMES_free(names);
  if (out.empty()) {
    char cn[256] = {0};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn, sizeof cn) > 0) {
      add(cn);
    }
  }
  return out.empty() ? "no name" : out;
}

int peerCheckIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Notes the names of the device's own certificate (depth 0) for the error texts, when it is
// refused (a name that does not match is reported there); the verdict stays OpenSSL's.
int notePeerNames(int ok, X509_STORE_CTX* store) {
  if (ok || X509_STORE_CTX_get_error_depth(store) != 0) return ok;
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = ssl ? static_cast<PeerCheck*>(SSL_get_ex_data(ssl, peerCheckIndex())) : nullptr;
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  if (check && cert && check->held.empty()) check->held = namesOf(cert);
  return ok;
}

}  // namespace

size_t pemCertificateCount(std::string_view pem) {
  size_t n = 0;
  forEachPemCertificate(pem, [&](X509*) { ++n; });
  return n;
}

void setUpClientContext(SSL_CTX* ctx, const Connection& connection) {
  SSL_CTX_set_options(
      ctx, SSL_OP_ALL | SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  if (connection.insecure) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    return;
  }
  SSL_CTX_set_default_verify_paths(ctx);
  addSystemRoots(ctx);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  forEachPemCertificate(connection.caCertificate,
                        [&](X509* cert) { X509_STORE_add_cert(store, cert); });
  ERR_clear_error();  // a location that does not load is not an error of the exchange
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, notePeerNames);
}

SSL_CTX* sharedClientContext(const Connection& connection) {
  // What decides the roots: the two variables, the bundle file's identity and age, and the
  // connection's own trust settings.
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
  key += connection.insecure ? "\ninsecure\n" : "\nverified\n";
  key += connection.caCertificate;
  static std::mutex mu;
  // A few: one per provider configuration. Never destroyed, so the contexts stay reachable
  // until the process ends (a destroyed map would drop them unfreed at exit).
  static auto& built = *new std::map<std::string, SSL_CTX*>();
  std::lock_guard<std::mutex> lock(mu);
  auto it = built.find(key);
  if (it == built.end()) {
    SSL_CTX* fresh = SSL_CTX_new(TLS_client_method());
    if (!fresh) return nullptr;
    setUpClientContext(fresh, connection);
    if (built.size() >= 16) {  // trust settings that changed under a long-lived process
      for (auto& [_, ctx] : built) SSL_CTX_free(ctx);
      built.clear();
    }
    it = built.emplace(key, fresh).first;
  }
  SSL_CTX_up_ref(it->second);
  return it->second;
}

bool expectPeerName(SSL* ssl, const std::string& host, const Connection& connection,
                    PeerCheck& check) {
  const std::string& name = connection.serverName.empty() ? host : connection.serverName;
  if (connection.insecure) {
    return isAddress(name) || SSL_set_tlsext_host_name(ssl, name.c_str()) == 1;
  }
  SSL_set_ex_data(ssl, peerCheckIndex(), &check);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (isAddress(name)) {
    check.expected = name.substr(0, name.find('%'));
    return X509_VERIFY_PARAM_set1_ip_asc(param, check.expected.c_str()) == 1;
  }
  check.expected = name;
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0) == 1 &&
         SSL_set_tlsext_host_name(ssl, name.c_str()) == 1;
}

std::optional<Error> certificateFailure(const SSL* ssl, const PeerCheck& check) {
  long verify = SSL_get_verify_result(ssl);
  if (verify == X509_V_OK) return std::nullopt;
  const std::string prefix = "tls: failed to verify certificate: ";
  const std::string reason = X509_verify_cert_error_string(verify);
  switch (verify) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return Error{prefix + "certificate signed by unknown authority (" + reason + ")",
                   Error::Cause::UntrustedCertificate};
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return Error{prefix + "the certificate is valid for " +
                       (check.held.empty() ? "other names" : check.held) + ", not " +
                       check.expected,
                   Error::Cause::CertificateName};
    default:
      return Error{prefix + reason};
  }
}

}  // namespace client
