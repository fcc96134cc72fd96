// The TLS side of an exchange with the device: TLS 1.2 or later, the peer's chain verified
// against the trusted roots, and its certificate required to name the host.
// Trusted roots: the system's trust store (its built-in location, or the usual locations of
// other Linux systems when that one is missing); SSL_CERT_FILE and SSL_CERT_DIR, when set,
// replace its bundle and directory, as for every OpenSSL program.
// Functions act on the OpenSSL objects of one exchange only; safe on any thread.
#pragma once

#include <openssl/ssl.h>

#include <optional>
#include <string>

namespace client {

// Sets up a client context: protocol versions, peer verification, roots; no session cache.
void setUpClientContext(SSL_CTX* ctx);

// The client context for the trust settings in force (SSL_CERT_FILE, SSL_CERT_DIR and the
// bundle file as it is now), set up once and shared by the exchanges: loading a trust store
// costs far more than a handshake (tens of milliseconds for the system bundle). The context
// holds only settings and trusted roots: every exchange makes its own connection and session
// (no session is cached or resumed). A new reference: the caller frees it (SSL_CTX_free).
SSL_CTX* sharedClientContext();

// Requires the peer's certificate to name `host` (an address, its "%zone" aside, or a name,
// which is also sent as the server name). False when the check cannot be set up: then nothing
// may be sent.
bool expectPeerName(SSL* ssl, const std::string& host);

// After a failed handshake: "tls: failed to verify certificate: <reason>" when the peer's
// certificate was refused, nothing when the handshake failed for another reason.
std::optional<std::string> certificateFailure(const SSL* ssl);

}  // namespace client
