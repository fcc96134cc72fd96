// DoHttp: exactly one HTTPS exchange with the device (HTTP/1.1 over verified TLS, no proxy).
// The request is checked first (client/Request.h); the peer's chain and host name are checked
// as client/Tls.h describes, with the connection's settings. gzip and deflate replies are
// decompressed. Waits are bounded (the connection's timeout, else ExchangeLimits); redirects
// are not followed; no header value is ever written to a log. Retries: client/Retry.h.
// Each call makes and discards its own client and connection; nothing is shared between calls,
// so any number may run at once on different threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "client/Connection.h"
#include "client/Error.h"
#include "client/Request.h"

namespace client {

struct Response {
  long code = 0;           // 200
  std::string status;      // "200 OK"
  std::string body;        // the whole body, decompressed
  std::string retryAfter;  // the Retry-After header, "" without one
};

// The reply, or the error when no reply was obtained; never both. `failedAt` says how far a
// failed exchange went: Request (refused before connecting), Connect (nothing was sent: the
// connection, or the TLS handshake, failed), Send or Receive (the request may have reached the
// device).
struct HttpResult {
  enum class Step { None, Request, Connect, Send, Receive };
  std::optional<Response> reply;
  std::optional<Error> err;
  // With `err`: the request was written, wholly or in part, so the device may have acted on it
  // (its reply was lost). False when nothing was sent (the request was refused before, or the
  // connection or TLS set-up failed).
  bool sent = false;
  // How far a failed exchange went (see above).
  Step failedAt = Step::None;
};

// `body` is absent for GET and DELETE. File-log lines: "[INFO] inside do http", then
// "[INFO] error creating new request" (nothing sent), "[INFO] error " (no reply) or
// "[INFO] status -200 OK". Never throws: what the libraries throw fails the exchange.
HttpResult DoHttp(const std::string& method, const std::string& url,
                  const std::optional<std::string>& body, const Headers& headers,
                  const Connection& connection = {});

// The longest a whole exchange may take by default: connecting, TLS, the request and the whole
// reply (a device that sends its reply a byte at a time is cut off there).
inline constexpr long kExchangeDeadlineSeconds = 120;

// The most bytes a reply body may hold, once decompressed; a larger one fails the exchange.
inline constexpr size_t kReplyBodyLimit = size_t{64} << 20;

// How long an exchange may wait: for the connection (TLS handshake included), once connected
// for the next byte, and in all (its deadline). Running into a limit fails the exchange; one
// that had sent its request is then an exchange whose reply was lost. Process-wide; the
// defaults suit a device on a network; tests shorten them (the test plugin has a setting for it).
struct ExchangeLimits {
  long connectSeconds = 30;
  long idleSeconds = 60;
  long totalSeconds = kExchangeDeadlineSeconds;
};
void SetExchangeLimits(ExchangeLimits limits);
ExchangeLimits GetExchangeLimits();

// The longest deadline of the exchanges begun so far (0 before the first): after a Stop, no
// exchange in flight runs longer than that.
long LongestExchangeSeconds();

}  // namespace client
