// Test certificates for the simulator: a fresh CA and a server certificate it signs.
// Each call generates new keys; nothing is cached. Thread-safe (no shared state).
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace sim {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

struct Issued {
  X509Ptr caCert;
  X509Ptr cert;
  KeyPtr key;  // the server certificate's key
};

// A CA named "ferrox-device-sim test CA" and a server certificate for `names`: entries that
// parse as IP addresses become IP subject-alternative names, the others DNS names.
// Returns false with `error` set when OpenSSL refuses a step.
bool issueTestCertificates(const std::vector<std::string>& names, Issued& out, std::string& error);

// PEM text of a certificate.
std::string toPem(X509* cert);

}  // namespace sim
