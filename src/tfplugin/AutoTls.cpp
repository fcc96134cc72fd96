#include "tfplugin/AutoTls.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace tfplugin {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

std::string opensslError(const char* what) {
  std::string msg = what;
  unsigned long e = ERR_get_error();
  if (e != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    msg += ": ";
    msg += buf;
  }
  ERR_clear_error();
  return msg;
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return len > 0 ? std::string(data, static_cast<size_t>(len)) : std::string();
}

bool addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

}  // namespace

std::optional<Certificate> MakeSelfSignedCertificate(std::string* error) {
  auto fail = [&](const char* what) -> std::optional<Certificate> {
    if (error) *error = opensslError(what);
    return std::nullopt;
  };
  PKey key(EVP_EC_gen("P-256"));
  if (!key) return fail("cannot generate an ECDSA key");
  X509Ptr cert(X509_new());
  if (!cert) return fail("cannot allocate a certificate");
  X509_set_version(cert.get(), 2);

  unsigned char serialBytes[16];
  if (RAND_bytes(serialBytes, sizeof serialBytes) != 1) return fail("no random serial number");
  serialBytes[0] &= 0x7f;  // positive
  BnPtr serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
  if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    return fail("cannot set the serial number");

  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -30);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);

  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  if (X509_set_pubkey(cert.get(), key.get()) != 1) return fail("cannot set the public key");

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  if (!addExtension(cert.get(), &ctx, NID_subject_alt_name, "DNS:localhost") ||
      !addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE") ||
      !addExtension(cert.get(), &ctx, NID_key_usage,
                    "critical,digitalSignature,keyEncipherment,keyAgreement,keyCertSign") ||
      !addExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth,clientAuth") ||
      !addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash"))
    return fail("cannot add the certificate extensions");
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
    return fail("cannot sign the certificate");

  Certificate out;
  BioPtr keyBio(BIO_new(BIO_s_mem()));
  BioPtr certBio(BIO_new(BIO_s_mem()));
  if (!keyBio || !certBio ||
      PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
          1 ||
      PEM_write_bio_X509(certBio.get(), cert.get()) != 1)
    return fail("cannot encode the key and certificate");
  out.keyPem = bioText(keyBio.get());
  out.certPem = bioText(certBio.get());
  int derLen = i2d_X509(cert.get(), nullptr);
  if (derLen <= 0) return fail("cannot encode the certificate as DER");
  out.certDer.resize(static_cast<size_t>(derLen));
  unsigned char* p = reinterpret_cast<unsigned char*>(out.certDer.data());
  i2d_X509(cert.get(), &p);
  return out;
}

bool ParseCertificatePem(std::string_view pem, std::string* error) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) {
    if (error) *error = opensslError("no PEM certificate");
    return false;
  }
  return true;
}

std::string DerToPem(std::string_view der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!cert) {
    ERR_clear_error();
    return "";
  }
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) return "";
  return bioText(bio.get());
}

}  // namespace tfplugin
