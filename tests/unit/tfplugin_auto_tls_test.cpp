// The self-signed certificate of automatic mutual TLS: fresh each time, a certificate OpenSSL
// (and so the plugin's TLS server) takes with its key, and the quick check of the host's one.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <string>

#include "tfplugin/AutoTls.h"

namespace {

using namespace tfplugin;

// Two calls must share neither key nor certificate, so a cached pair would fail here. The PEM form
// must also equal the DER form re-encoded, since both describe one certificate.
TEST(TfPluginAutoTls, FreshCertificateEachTime) {
  std::string error;
  auto a = MakeSelfSignedCertificate(&error);
  ASSERT_TRUE(a) << error;
  auto b = MakeSelfSignedCertificate(&error);
  ASSERT_TRUE(b) << error;
  EXPECT_NE(a->certDer, b->certDer);
  EXPECT_NE(a->keyPem, b->keyPem);
  EXPECT_EQ(DerToPem(a->certDer), a->certPem);
  EXPECT_TRUE(ParseCertificatePem(a->certPem, &error)) << error;
  EXPECT_FALSE(ParseCertificatePem("not a certificate", &error));
  // Bytes that are not a certificate convert to an empty string, which a caller can tell from PEM
  // text.
  EXPECT_EQ(DerToPem("garbage"), "");
}

// Decodes the generated pair with OpenSSL itself and checks what a peer in mutual TLS relies on:
// key match, host name, CA flag, both purposes and validity.
TEST(TfPluginAutoTls, TheCertificateIsSignedByItsKeyForLocalhost) {
  std::string error;
  auto own = MakeSelfSignedCertificate(&error);
  ASSERT_TRUE(own) << error;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(own->certDer.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      d2i_X509(nullptr, &p, static_cast<long>(own->certDer.size())), X509_free);
  ASSERT_TRUE(cert);
  // d2i_X509 moves p past the bytes it consumed, so p at the end of certDer shows that nothing
  // trails the certificate.
  EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(own->certDer.data()) + own->certDer.size());
  std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
      BIO_new_mem_buf(own->keyPem.data(), static_cast<int>(own->keyPem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  ASSERT_TRUE(key);
  EXPECT_TRUE(EVP_PKEY_is_a(key.get(), "EC"));
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 256);
  EXPECT_EQ(X509_check_private_key(cert.get(), key.get()), 1);
  EXPECT_EQ(X509_verify(cert.get(), key.get()), 1);  // self-signed, by this key
  // The version field counts from zero: 2 means X.509 v3, which extensions need.
  EXPECT_EQ(X509_get_version(cert.get()), 2);
  EXPECT_EQ(X509_check_host(cert.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ca(cert.get()), 1);
  EXPECT_EQ(X509_check_issued(cert.get(), cert.get()), X509_V_OK);
  EXPECT_EQ(X509_check_purpose(cert.get(), X509_PURPOSE_SSL_SERVER, 0), 1);
  EXPECT_EQ(X509_check_purpose(cert.get(), X509_PURPOSE_SSL_CLIENT, 0), 1);
  EXPECT_NE(X509_get_key_usage(cert.get()) & KU_DIGITAL_SIGNATURE, 0u);
  std::time_t now = std::time(nullptr);
  EXPECT_LT(X509_cmp_time(X509_get0_notBefore(cert.get()), &now), 0);
  // 330 days is 330 * 24 * 3600 = 28,512,000 seconds; the certificate must still be valid then.
  std::time_t inElevenMonths = now + 330L * 24 * 3600;
  EXPECT_GT(X509_cmp_time(X509_get0_notAfter(cert.get()), &inElevenMonths), 0);
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert.get());
  // ASN1_INTEGER keeps the sign in its type and the magnitude in its bytes, so a negative serial
  // would show here and not in the length.
  EXPECT_EQ(serial->type, V_ASN1_INTEGER);  // positive
  EXPECT_EQ(serial->length, 16);
}

TEST(TfPluginAutoTls, QuickCheckOfTheHostCertificate) {
  std::string error;
  auto own = MakeSelfSignedCertificate(&error);
  ASSERT_TRUE(own) << error;
  std::string pem = own->certPem;
  std::string crlf;
  for (char c : pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The cases cover the armour, the base64 and the outer DER length. Cutting four characters at
  // offset 40 removes three whole bytes, so the base64 still decodes but the DER length no longer
  // fits.
  struct Case {
    std::string pem;
    bool usable;
  } cases[] = {
      {pem, true},
      {crlf, true},
      {"-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n", false},
      {"-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", false},
      {"-----BEGIN CERTIFICATE-----\nMAMCAQE=\n", false},                             // no end
      {"-----BEGIN CERTIFICATE-----\nMAMCAQEA\n-----END CERTIFICATE-----\n", false},  // extra
      {"-----BEGIN CERTIFICATE-----\nAgEB\n-----END CERTIFICATE-----\n", false},      // no SEQUENCE
      {pem.substr(0, 40) + pem.substr(44), false},  // four characters lost
      {"not a certificate", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeCertificatePem(c.pem), c.usable) << c.pem;
}

}  // namespace
