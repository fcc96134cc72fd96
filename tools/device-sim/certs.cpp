/*
 * Makes a test CA and a server certificate signed by it, using OpenSSL. issueTestCertificates()
 * generates both keys, has newCertificate() fill in the fields the two share, adds extensions
 * through addExtension() and signs each certificate last. The CA has to be complete first, because
 * the server certificate takes its issuer name and authority key identifier from it. toPem() turns
 * a certificate into text.
 */
#include "certs.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace sim {
namespace {

// Joins the step's name with the oldest entry of this thread's OpenSSL error queue and removes
// that entry. With an empty queue the step's name stands alone.
std::string sslError(const char* step) {
  std::string out = step;
  unsigned long e = ERR_get_error();
  if (e) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    out += ": ";
    out += buf;
  }
  return out;
}

// Builds the extension from OpenSSL's configuration syntax. Identifiers are derived from the
// context: "hash" reads the public key of cert, and "keyid:always" reads the subject key
// identifier of issuer, so both must already be set.
bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not adding it worked.
  X509_EXTENSION_free(ext);
  return ok;
}

bool isIpAddress(const std::string& s) {
  // 16 bytes hold the larger of the two results, an IPv6 address.
  unsigned char buf[16];
  return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

// A certificate with a random serial, valid from an hour ago for 30 days.
X509Ptr newCertificate(EVP_PKEY* key, const std::string& commonName) {
  X509Ptr cert(X509_new());
  if (!cert) return nullptr;
  // The field counts from zero, so 2 is version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear the DER integer needs no extra zero byte in front, and the serial stays
  // within 16 bytes.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  // The name belongs to the certificate: entries are added in place and nothing is freed here.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("ferrox-device-sim"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

}  // namespace

bool issueTestCertificates(const std::vector<std::string>& names, Issued& out, std::string& error) {
  KeyPtr caKey(EVP_EC_gen("P-256"));
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!caKey || !key) {
    error = sslError("generating keys");
    return false;
  }

  X509Ptr ca = newCertificate(caKey.get(), "ferrox-device-sim test CA");
  // The CA is its own issuer. Signing comes last in the chain because the signature covers the
  // fields and extensions set before it.
  if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
      !addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
    error = sslError("making the CA certificate");
    return false;
  }

  std::string san;
  for (const auto& n : names) {
    if (!san.empty()) san += ",";
    san += (isIpAddress(n) ? "IP:" : "DNS:") + n;
  }
  X509Ptr cert = newCertificate(key.get(), names.empty() ? "device" : names.front());
  if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get())) != 1 ||
      !addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
      !addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !addExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      !addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      (!san.empty() && !addExtension(cert.get(), ca.get(), NID_subject_alt_name, san)) ||
      X509_sign(cert.get(), caKey.get(), EVP_sha256()) == 0) {
    error = sslError("making the server certificate");
    return false;
  }
  // out is written on success and left alone on failure. The CA's key is freed on return, so no
  // further certificate can be signed by this CA.
  out.caCert = std::move(ca);
  out.cert = std::move(cert);
  out.key = std::move(key);
  return true;
}

std::string toPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own buffer, so the text must be copied before BIO_free.
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace sim
