// DoHttp: exactly one HTTPS exchange with the device (HTTP/1.1 over verified TLS, no proxy).
// Each call makes and discards its own client and connection; nothing is shared between calls,
// so any number may run at once on different threads.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "client/Error.h"

namespace client {

// Header name -> value. Names are put into canonical form ("Content-Type") when sent.
using Headers = std::map<std::string, std::string>;

struct Response {
  long code = 0;       // 200
  std::string status;  // "200 OK"
  std::string body;    // the whole body, decompressed
};

// The reply, or the error when no reply was obtained; never both.
struct HttpResult {
  std::optional<Response> reply;
  std::optional<Error> err;
};

// `body` is absent for GET and DELETE.
HttpResult DoHttp(const std::string& method, const std::string& url,
                  const std::optional<std::string>& body, const Headers& headers);

}  // namespace client
