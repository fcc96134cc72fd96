// Exchanges with retries. A connection with maxRetries N makes up to N further attempts of an
// exchange that failed in a way another attempt may mend:
//  - GET, PUT and DELETE (which the device may receive twice without harm): no reply at all,
//    or a reply 429, 502, 503 or 504;
//  - POST (and any other method): only when nothing was sent (the connection or the TLS
//    handshake failed), never after a reply.
// A refused request and a refused certificate are never retried, nor is anything once Terraform
// has asked the provider to stop. The wait before retry k is exponential (0.5 s, 1 s, 2 s, ...
// up to 8 s) with jitter (between half and all of it), and at least what the reply's
// Retry-After asks; a reply that asks for more than 60 s is answered as it is.
// Each retry writes one file-log line:
//   "[INFO] retry 1 of 2 in 0.7 s after: GET https://h/p answered 503 Service Unavailable"
//   "[INFO] retry 1 of 2 in 0.7 s after: Get \"https://h/p\": dial tcp h: connection refused"
// With maxRetries 0 (the default), Send is DoHttp: exactly one exchange.
// Stateless; safe on any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "client/Http.h"

namespace client {

HttpResult Send(const std::string& method, const std::string& url,
                const std::optional<std::string>& body, const Headers& headers,
                const Connection& connection = {});

// Whether the result of one exchange of `method` may be retried (see above; Retry-After aside).
bool retryable(const std::string& method, const HttpResult& result);

// The wait a Retry-After value asks for: whole seconds, or an HTTP date (less the time now,
// at least 0); nothing when the value is neither.
std::optional<std::chrono::milliseconds> retryAfterWait(
    std::string_view value,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace client
