// The plugin's TLS server side (OpenSSL) for AutoMTLS: its own per-run certificate and key, the
// host's certificate as the only trust anchor, a client certificate required and verified
// against it, TLS 1.2 or later, and ALPN "h2" (gRPC clients refuse a server without it; a
// client that does not offer it is refused). Thread-safe once made (an SSL_CTX is shared by
// the connections of the event loop).
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "tfplugin/Credentials.h"

namespace tfplugin {

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using TlsContext = std::unique_ptr<SSL_CTX, SslCtxFree>;

// The server context for `creds` (creds.hostCertPem not empty); null, with `error` set to the
// complaint line, when a certificate or the key does not load.
TlsContext MakeTlsServer(const ServerCredentials& creds, std::string* error);

// After the handshake: true when the connection negotiated ALPN "h2".
bool NegotiatedHttp2(const SSL* ssl);

}  // namespace tfplugin
