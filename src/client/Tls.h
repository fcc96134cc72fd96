// The TLS side of an exchange with the device: TLS 1.2 or later, the peer's chain verified
// against the trusted roots, and its certificate required to name the host (or the connection's
// server name).
// Trusted roots: the system's trust store (its built-in location, or the usual locations of
// other Linux systems when that one is missing); SSL_CERT_FILE and SSL_CERT_DIR, when set,
// replace its bundle and directory, as for every OpenSSL program; and, for one connection
// only, the certificates of its `caCertificate`. A connection marked `insecure` verifies
// nothing.
// Functions act on the OpenSSL objects of one exchange only; safe on any thread.
#pragma once

#include <openssl/ssl.h>

#include <optional>
#include <string>
#include <string_view>

#include "client/Connection.h"
#include "client/Error.h"

namespace client {

// The certificates in PEM text (0 when it holds none).
size_t pemCertificateCount(std::string_view pem);

// Sets up a client context for a connection's trust settings: protocol versions, peer
// verification, roots; no session cache.
void setUpClientContext(SSL_CTX* ctx, const Connection& connection);

// The client context for the trust settings in force (SSL_CERT_FILE, SSL_CERT_DIR and the
// bundle file as it is now, and the connection's caCertificate and insecure), set up once and
// shared by the exchanges: loading a trust store costs far more than a handshake (tens of
// milliseconds for the system bundle). The context holds only settings and trusted roots:
// every exchange makes its own connection and session (no session is cached or resumed).
// A new reference: the caller frees it (SSL_CTX_free).
SSL_CTX* sharedClientContext(const Connection& connection);

// What the peer check expects and saw, for the error texts. Lives as long as the handshake.
struct PeerCheck {
  std::string expected;  // the name or address the certificate must hold
  std::string held;      // the names the device's certificate holds, once seen
};

// Requires the peer's certificate to hold `host` (an address, its "%zone" aside, or a name),
// or the connection's server name when it has one; a name is also sent as the server name.
// False when the check cannot be set up: then nothing may be sent.
bool expectPeerName(SSL* ssl, const std::string& host, const Connection& connection,
                    PeerCheck& check);

// After a failed handshake, when the peer's certificate was refused:
//  "tls: failed to verify certificate: certificate signed by unknown authority (<reason>)"
//  (cause UntrustedCertificate),
//  "tls: failed to verify certificate: the certificate is valid for <names>, not <expected>"
//  (cause CertificateName), or "tls: failed to verify certificate: <reason>";
// nothing when the handshake failed for another reason.
std::optional<Error> certificateFailure(const SSL* ssl, const PeerCheck& check);

}  // namespace client
