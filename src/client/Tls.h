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

// Sets up the client context of one exchange: protocol versions, peer verification, roots.
void setUpClientContext(SSL_CTX* ctx);

// Requires the peer's certificate to name `host` (an address, its "%zone" aside, or a name,
// which is also sent as the server name). False when the check cannot be set up: then nothing
// may be sent.
bool expectPeerName(SSL* ssl, const std::string& host);

// After a failed handshake: "tls: failed to verify certificate: <reason>" when the peer's
// certificate was refused, nothing when the handshake failed for another reason.
std::optional<std::string> certificateFailure(const SSL* ssl);

}  // namespace client
