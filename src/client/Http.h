// DoHttp: exactly one HTTPS exchange with the device (HTTP/1.1 over verified TLS, no proxy).
// The request is checked first (client/Request.h); the peer's chain and host name are checked
// as client/Tls.h describes. gzip and deflate replies are decompressed. Waits are bounded (see
// ExchangeLimits); redirects are not followed; no header value is ever written to a log.
// Each call makes and discards its own client and connection; nothing is shared between calls,
// so any number may run at once on different threads.
#pragma once

#include <optional>
#include <string>

#include "client/Error.h"
#include "client/Request.h"

namespace client {

struct Response {
  long code = 0;       // 200
  std::string status;  // "200 OK"
  std::string body;    // the whole body, decompressed
};

// The reply, or the error when no reply was obtained; never both.
struct HttpResult {
  std::optional<Response> reply;
  std::optional<Error> err;
  // With `err`: the request was written, wholly or in part, so the device may have acted on it
  // (its reply was lost). False when nothing was sent (the request was refused before, or the
  // connection or TLS set-up failed).
  bool sent = false;
};

// `body` is absent for GET and DELETE. File-log lines: "[INFO] inside do http", then
// "[INFO] error creating new request" (nothing sent), "[INFO] error " (no reply) or
// "[INFO] status -200 OK".
HttpResult DoHttp(const std::string& method, const std::string& url,
                  const std::optional<std::string>& body, const Headers& headers);

// How long an exchange may wait: for the connection (TLS handshake included) and, once
// connected, for the next byte. Running into a limit fails the exchange. Process-wide; the
// defaults suit a device on a network, tests shorten them.
struct ExchangeLimits {
  long connectSeconds = 30;
  long idleSeconds = 60;
};
void SetExchangeLimits(ExchangeLimits limits);
ExchangeLimits GetExchangeLimits();

}  // namespace client
