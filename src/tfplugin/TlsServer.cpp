#include "tfplugin/TlsServer.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>

#include "tfplugin/AutoTls.h"

namespace tfplugin {

namespace {

constexpr unsigned char kH2[] = {2, 'h', '2'};

struct BioFree {
  void operator()(BIO* b) const { BIO_free_all(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

Bio memory(const std::string& text) {
  return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Chooses "h2" from the client's offer; without it the handshake ends with the
// no_application_protocol alert.
int selectH2(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
             unsigned int inlen, void*) {
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, outlen, kH2, sizeof kH2, in, inlen) != OPENSSL_NPN_NEGOTIATED)
    return SSL_TLSEXT_ERR_ALERT_FATAL;
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

// Every certificate of `pem` becomes a trust anchor of `store`; the count added.
int trustAll(X509_STORE* store, const std::string& pem) {
  Bio bio = memory(pem);
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  ERR_clear_error();  // the end of the PEM text
  return added;
}

}  // namespace

TlsContext MakeTlsServer(const ServerCredentials& creds, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = OpensslError(why);
    return TlsContext();
  };
  TlsContext ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) return fail("cannot make the plugin's TLS context");
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  // One host, one connection per process run: no session to resume, so no tickets to send.
  SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(ctx.get(), 0);
  SSL_CTX_set_options(ctx.get(), SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                  SSL_MODE_RELEASE_BUFFERS);

  Bio certBio = memory(creds.certPem);
  X509* own = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr);
  if (own == nullptr || SSL_CTX_use_certificate(ctx.get(), own) != 1) {
    X509_free(own);
    return fail("cannot use the plugin's TLS certificate");
  }
  X509_free(own);
  Bio keyBio = memory(creds.keyPem);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr);
  if (key == nullptr || SSL_CTX_use_PrivateKey(ctx.get(), key) != 1) {
    EVP_PKEY_free(key);
    return fail("cannot use the plugin's TLS key");
  }
  EVP_PKEY_free(key);

  // The host's certificate is the one trust anchor; the host must present it (or one it
  // signed) and prove it holds its key.
  X509_STORE* store = SSL_CTX_get_cert_store(ctx.get());
  if (trustAll(store, creds.hostCertPem) == 0)
    return fail("PLUGIN_CLIENT_CERT holds no usable certificate");
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  SSL_CTX_set_alpn_select_cb(ctx.get(), selectH2, nullptr);
  return ctx;
}

bool NegotiatedHttp2(const SSL* ssl) {
  const unsigned char* proto = nullptr;
  unsigned int len = 0;
  SSL_get0_alpn_selected(ssl, &proto, &len);
  return len == 2 && std::memcmp(proto, "h2", 2) == 0;
}

}  // namespace tfplugin
