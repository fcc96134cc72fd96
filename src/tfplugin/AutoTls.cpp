/*
 * Creates a self-signed P-256 certificate for localhost with its private key, and checks or
 * converts certificates in PEM or DER. MakeSelfSignedCertificate takes key and signature from
 * nettle and builds the DER from the inside out: each helper returns a finished element as a
 * string, and outer elements wrap the joined inner ones. LooksLikeCertificatePem tests the outer
 * shape without OpenSSL, while ParseCertificatePem and DerToPem have OpenSSL parse the
 * certificate. OpensslError empties the thread's error queue, so it belongs directly after the
 * call that failed.
 */
#include "tfplugin/AutoTls.h"

#include <gmp.h>
#include <nettle/base64.h>
#include <nettle/ecc-curve.h>
#include <nettle/ecc.h>
#include <nettle/ecdsa.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

namespace tfplugin {

namespace {

// The free function is a template argument, so the deleter holds no state and the owning pointers
// need none passed in.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// The bytes belong to the BIO, so they are copied before the caller frees it.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return len > 0 ? std::string(data, static_cast<size_t>(len)) : std::string();
}

// DER, as the certificate needs it.
constexpr unsigned char kBoolean = 0x01, kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04,
                        kObjectId = 0x06, kUtf8String = 0x0c, kSequence = 0x30, kSet = 0x31,
                        kUtcTime = 0x17, kGeneralizedTime = 0x18;
// Object identifiers, as their DER contents.
constexpr std::string_view kOidCommonName = "\x55\x04\x03";                   // 2.5.4.3
// The first byte packs two numbers, 1 * 40 + 2 = 0x2a. Larger numbers are split into groups of 7
// bits, with the top bit set on all but the last: 840 = 6 * 128 + 72 gives 86 48. A zero byte in
// such a literal would end the string_view early.
constexpr std::string_view kOidEcPublicKey = "\x2a\x86\x48\xce\x3d\x02\x01";  // 1.2.840.10045.2.1
constexpr std::string_view kOidPrime256v1 =
    "\x2a\x86\x48\xce\x3d\x03\x01\x07";  // 1.2.840.10045.3.1.7
constexpr std::string_view kOidEcdsaWithSha256 =
    "\x2a\x86\x48\xce\x3d\x04\x03\x02";                            // 1.2.840.10045.4.3.2
constexpr std::string_view kOidSubjectKeyId = "\x55\x1d\x0e";      // 2.5.29.14
constexpr std::string_view kOidKeyUsage = "\x55\x1d\x0f";          // 2.5.29.15
constexpr std::string_view kOidSubjectAltName = "\x55\x1d\x11";    // 2.5.29.17
constexpr std::string_view kOidBasicConstraints = "\x55\x1d\x13";  // 2.5.29.19
constexpr std::string_view kOidExtKeyUsage = "\x55\x1d\x25";       // 2.5.29.37
constexpr std::string_view kOidServerAuth =
    "\x2b\x06\x01\x05\x05\x07\x03\x01";  // 1.3.6.1.5.5.7.3.1
constexpr std::string_view kOidClientAuth =
    "\x2b\x06\x01\x05\x05\x07\x03\x02";  // 1.3.6.1.5.5.7.3.2

// Encodes one element as tag, length and content. DER demands the shortest length form: one byte
// below 128, otherwise 0x80 plus the number of length bytes, then the length in big-endian order.
// 300 bytes of content give 82 01 2c.
std::string tlv(unsigned char tag, std::string_view content) {
  std::string out(1, static_cast<char>(tag));
  size_t n = content.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    std::string len;
    for (; n > 0; n >>= 8) len.insert(len.begin(), static_cast<char>(n & 0xff));
    out += static_cast<char>(0x80 | len.size());
    out += len;
  }
  out += content;
  return out;
}
std::string seq(std::string_view content) { return tlv(kSequence, content); }
std::string set(std::string_view content) { return tlv(kSet, content); }
std::string oid(std::string_view content) { return tlv(kObjectId, content); }

// DER omits a field that has its default value, so the critical flag is written only when true.
// The value must already be DER, since it is wrapped in an OCTET STRING as it stands.
std::string extension(std::string_view id, bool critical, std::string_view value) {
  return seq(oid(id) + (critical ? tlv(kBoolean, "\xff") : "") + tlv(kOctetString, value));
}

// UTCTime until 2049, GeneralizedTime from 2050 on (RFC 5280).
std::string derTime(std::time_t t) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[20];
  bool utcTime = utc.tm_year + 1900 < 2050;
  std::strftime(text, sizeof text, utcTime ? "%y%m%d%H%M%SZ" : "%Y%m%d%H%M%SZ", &utc);
  return tlv(utcTime ? kUtcTime : kGeneralizedTime, text);
}

// An unsigned number as exactly `size` big-endian bytes.
std::string fixedBytes(const mpz_t n, size_t size) {
  std::string out(size, '\0');
  size_t count = 0;
  std::string bytes((mpz_sizeinbase(n, 2) + 7) / 8 + 1, '\0');
  mpz_export(bytes.data(), &count, 1, 1, 1, 0, n);
  // The export drops leading zeros, so the bytes are set against the end: 0x1234 in size 4 becomes
  // 00 00 12 34. Zero exports no bytes and leaves the result all zeros.
  if (count <= size) std::copy_n(bytes.begin(), count, out.end() - static_cast<long>(count));
  return out;
}

// A non-negative INTEGER: no leading zero byte, and one when the top bit is set.
std::string derInteger(const mpz_t n) {
  std::string bytes = fixedBytes(n, (mpz_sizeinbase(n, 2) + 7) / 8);
  // INTEGER is signed, so a lone 80 would read as -128 and is written as 00 80.
  if (bytes.empty() || (static_cast<unsigned char>(bytes[0]) & 0x80)) bytes.insert(0, 1, '\0');
  return tlv(kInteger, bytes);
}

// Used for the subject key identifier only; the certificate's signature is made over SHA-256.
std::string sha1Of(std::string_view data) {
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
  sha1_digest(&ctx, sizeof digest, digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string pem(std::string_view label, std::string_view der) {
  std::string text(BASE64_ENCODE_RAW_LENGTH(der.size()), '\0');
  base64_encode_raw(text.data(), der.size(), reinterpret_cast<const uint8_t*>(der.data()));
  std::string out = "-----BEGIN " + std::string(label) + "-----\n";
  for (size_t i = 0; i < text.size(); i += 64) out += text.substr(i, 64) + "\n";
  return out + "-----END " + std::string(label) + "-----\n";
}

// The system's random bytes, as nettle asks for them (its random function cannot fail: a
// failure is recorded in the source and the bytes are zero).
struct RandomSource {
  bool failed = false;
};

// getrandom may return fewer bytes than asked, so the loop goes on from where it stopped, and a
// call interrupted by a signal is repeated.
void randomBytes(void* source, size_t length, uint8_t* dst) {
  while (length > 0) {
    ssize_t n = ::getrandom(dst, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      static_cast<RandomSource*>(source)->failed = true;
      std::fill_n(dst, length, 0);
      return;
    }
    dst += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

std::optional<Certificate> MakeSelfSignedCertificate(std::string* error) {
  // The key pair and the signature come from nettle, the encoding is written here: OpenSSL's
  // first use costs milliseconds of set-up (its configuration, algorithm tables, encoders),
  // and this runs before the handshake line of every plugin start.
  const ecc_curve* curve = nettle_get_secp_256r1();
  ecc_point pub;
  ecc_scalar key;
  // Both must be initialized for the curve before the key pair is generated. The key is cleared
  // only after signing, which still needs it.
  ecc_point_init(&pub, curve);
  ecc_scalar_init(&key, curve);
  RandomSource random;
  ecdsa_generate_keypair(&pub, &key, &random, randomBytes);
  mpz_t x, y, d;
  mpz_inits(x, y, d, nullptr);
  ecc_point_get(&pub, x, y);
  ecc_scalar_get(&key, d);
  // The point and the secret have fixed width, 32 bytes per number on this curve, so numbers with
  // leading zero bytes must be padded.
  std::string point = "\x04" + fixedBytes(x, 32) + fixedBytes(y, 32);  // uncompressed
  std::string secret = fixedBytes(d, 32);
  mpz_clears(x, y, d, nullptr);

  std::string serial(16, '\0');
  randomBytes(&random, serial.size(), reinterpret_cast<uint8_t*>(serial.data()));
  serial[0] = static_cast<char>((serial[0] & 0x7f) | 0x01);  // positive, no leading zero byte

  std::string name = seq(set(seq(oid(kOidCommonName) + tlv(kUtf8String, "localhost"))));
  std::string ecKeyAlgorithm = seq(oid(kOidEcPublicKey) + oid(kOidPrime256v1));
  // The first byte of a BIT STRING counts the unused bits in its last byte, here none. It is built
  // as std::string(1, '\0') because a "\0" literal would convert to an empty string.
  std::string publicKey = tlv(kBitString, std::string(1, '\0') + point);
  std::time_t now = std::time(nullptr);
  std::string extensions =
      extension(kOidSubjectAltName, false, seq(tlv(0x82, "localhost"))) +  // dNSName
      extension(kOidBasicConstraints, true, seq(tlv(kBoolean, "\xff"))) +  // CA
      // digitalSignature, keyEncipherment, keyAgreement, keyCertSign (2 bits unused)
      extension(kOidKeyUsage, true, tlv(kBitString, "\x02\xac")) +
      extension(kOidExtKeyUsage, false, seq(oid(kOidServerAuth) + oid(kOidClientAuth))) +
      extension(kOidSubjectKeyId, false, tlv(kOctetString, sha1Of(point)));
  // The part that the signature covers. The same name stands as issuer and subject, and the
  // validity runs from 30 seconds before now to 365 days after it. Tags a0 and a3 wrap the
  // version, counted from 0, and the extensions.
  std::string tbs = seq(tlv(0xa0, tlv(kInteger, "\x02")) +  // version 3
                        tlv(kInteger, serial) + seq(oid(kOidEcdsaWithSha256)) + name +
                        seq(derTime(now - 30) + derTime(now + 365L * 24 * 3600)) + name +
                        seq(ecKeyAlgorithm + publicKey) + tlv(0xa3, seq(extensions)));

  // The digest covers the encoded bytes, so certDer must embed this same tbs string unchanged. The
  // algorithm identifier placed after it there must equal the one inside.
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_ctx sha;
  sha256_init(&sha);
  sha256_update(&sha, tbs.size(), reinterpret_cast<const uint8_t*>(tbs.data()));
  sha256_digest(&sha, sizeof digest, digest);
  dsa_signature sig;
  dsa_signature_init(&sig);
  ecdsa_sign(&key, &random, randomBytes, sizeof digest, digest, &sig);
  std::string signature = seq(derInteger(sig.r) + derInteger(sig.s));
  dsa_signature_clear(&sig);
  ecc_scalar_clear(&key);
  ecc_point_clear(&pub);

  Certificate out;
  out.certDer =
      seq(tbs + seq(oid(kOidEcdsaWithSha256)) + tlv(kBitString, std::string(1, '\0') + signature));
  // PKCS#8: the algorithm, then the EC private key (RFC 5915) with its public point.
  std::string ecPrivateKey =
      seq(tlv(kInteger, "\x01") + tlv(kOctetString, secret) + tlv(0xa1, publicKey));
  // The curve is named in ecKeyAlgorithm, so the inner EC key does not repeat it. The outer
  // version is 0, the inner one 1.
  std::string pkcs8 =
      seq(tlv(kInteger, std::string(1, '\0')) + ecKeyAlgorithm + tlv(kOctetString, ecPrivateKey));
  out.keyPem = pem("PRIVATE KEY", pkcs8);
  out.certPem = pem("CERTIFICATE", out.certDer);
  std::fill(secret.begin(), secret.end(), '\0');
  std::fill(ecPrivateKey.begin(), ecPrivateKey.end(), '\0');
  std::fill(pkcs8.begin(), pkcs8.end(), '\0');
  // Tested after the last use of the source, so a certificate is returned only if no draw of
  // random bytes was marked as failed.
  if (random.failed) {
    if (error) *error = "the system gave no random bytes";
    return std::nullopt;
  }
  return out;
}

// Checks the first certificate block only, and nothing inside its outer sequence, so true means
// the right shape and not that the certificate can be parsed.
bool LooksLikeCertificatePem(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  size_t begin = pem.find(kBegin);
  // A missing BEGIN line passes npos on to end, so the next test covers both markers.
  size_t end = begin == std::string_view::npos ? begin : pem.find(kEnd, begin);
  if (end == std::string_view::npos) return false;
  std::string text;
  for (char c : pem.substr(begin + kBegin.size(), end - begin - kBegin.size()))
    if (c != '\n' && c != '\r') text += c;
  std::string der(BASE64_DECODE_LENGTH(text.size()), '\0');
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  size_t n = der.size();
  if (text.empty() ||
      !base64_decode_update(&ctx, &n, reinterpret_cast<uint8_t*>(der.data()), text.size(),
                            text.data()) ||
      !base64_decode_final(&ctx))
    return false;
  // The buffer was sized for the most the text could decode to; the length comparison at the end
  // needs the real count.
  der.resize(n);
  // One DER SEQUENCE (a certificate's outer structure) filling the block.
  if (der.size() < 2 || static_cast<unsigned char>(der[0]) != kSequence) return false;
  size_t len = static_cast<unsigned char>(der[1]), header = 2;
  if (len & 0x80) {
    size_t bytes = len & 0x7f;
    // No length bytes would mean the indefinite form, which DER forbids. The size test keeps the
    // loop below inside the buffer. For 30 82 01 2c, len becomes 300 and header 4, so the block
    // must be 304 bytes long.
    if (bytes == 0 || bytes > 3 || der.size() < 2 + bytes) return false;
    len = 0;
    for (size_t i = 0; i < bytes; ++i) len = len << 8 | static_cast<unsigned char>(der[2 + i]);
    header += bytes;
  }
  return header + len == der.size();
}

bool ParseCertificatePem(std::string_view pem, std::string* error) {
  // The BIO reads the caller's bytes in place, and it is gone before this function returns. If it
  // can't be made, cert stays null and the same error path is taken.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) {
    if (error) *error = OpensslError("no PEM certificate");
    return false;
  }
  return true;
}

std::string DerToPem(std::string_view der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!cert) {
    // Errors left in the queue could turn up in a later, unrelated OpensslError message on this
    // thread.
    ERR_clear_error();
    return "";
  }
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) return "";
  return bioText(bio.get());
}

// Appends the oldest queued error and discards the rest. The queue belongs to the calling thread;
// if it is empty, the result is just `what`.
std::string OpensslError(const std::string& what) {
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

}  // namespace tfplugin
