// The request pattern shared by every endpoint function: the standard headers, names placed in
// paths, and the fetch and send skeletons with their diagnostic lines. Each skeleton also
// reports the outcome of the exchange (status class and the device's message) to its caller.
// Stateless and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/Error.h"
#include "client/Http.h"
#include "client/wire.h"
#include "util/customlogger.h"

namespace client {

// What one exchange told the caller.
struct Outcome {
  enum class Kind {
    Success,         // 2xx and the body decoded
    Undecodable,     // 2xx but the body did not decode as the document
    NotFound,        // 404
    DeviceError,     // any other status
    ExchangeFailed,  // no reply at all
  };
  Kind kind = Kind::ExchangeFailed;
  long status = 0;         // the HTTP status code; 0 without a reply
  std::string statusText;  // "400 Bad Request"
  std::string message;     // the device's message, the exchange error or the decoding error

  bool accepted() const { return kind == Kind::Success || kind == Kind::Undecodable; }
  bool notFound() const { return kind == Kind::NotFound; }
  // A sentence for a diagnostic's detail, e.g.
  // "The device answered 400 Bad Request: Object already exists".
  std::string describe() const;
};

// "Accept" and "Content-Type" set to "application/json", and "Authorization" set to `token`.
Headers standardHeaders(const std::string& token);

// `text` percent-encoded as one path segment (unreserved characters stay as they are).
std::string pathSegment(std::string_view text);

// The message of a device error document ({"response":{"err":{"msg":...}}} and similar), or a
// short excerpt of the body when it has none.
std::string deviceMessage(std::string_view body);

// Classifies a reply by its status, given whether its body decoded.
Outcome outcomeOf(const Response& reply, const std::optional<Error>& decodeError);
Outcome exchangeFailure(const Error& err);

template <wire::Record Doc>
struct Fetched {
  std::optional<Doc> record;  // present when the body decoded
  std::optional<Error> err;   // present when the exchange failed
  Outcome outcome;
};

// Fetch skeleton (GET, DELETE): one exchange without a body; on an exchange error
// "The HTTP request failed with error %s\n" on standard output and the file log; on a decoding
// failure "Unmarshal error %s\n" on standard output; otherwise the record's rendering on standard
// output and "[INFO] GET REQ RES.........................." with it on the file log.
template <wire::Record Doc>
Fetched<Doc> fetchDocument(const std::string& method, const std::string& url,
                           const Headers& headers) {
  auto& log = util::GetLoggerInstance();
  Fetched<Doc> out;
  HttpResult res = DoHttp(method, url, std::nullopt, headers);
  if (res.err) {
    util::Printf("The HTTP request failed with error %s\n", *res.err);
    log.Println("The HTTP request failed with error \n", *res.err);
    out.err = res.err;
    out.outcome = exchangeFailure(*res.err);
    return out;
  }
  Doc doc{};
  std::optional<Error> bad = wire::decode(res.reply->body, doc);
  out.outcome = outcomeOf(*res.reply, bad);
  if (bad) {
    util::Printf("Unmarshal error %s\n", *bad);
    return out;
  }
  util::Print(doc);
  log.Println("[INFO] GET REQ RES..........................", doc);
  out.record = std::move(doc);
  return out;
}

// Send skeleton (POST, PUT): "[INFO] input payload bytes - " + payload on the file log, one
// exchange with the payload; the same error lines as the fetch skeleton; on success
// "response Body:" and the body on standard output and the file log.
template <wire::Record Doc>
Outcome sendDocument(const std::string& method, const std::string& url, const Doc& record,
                     const Headers& headers) {
  auto& log = util::GetLoggerInstance();
  std::string payload = wire::encode(record);
  log.Println("[INFO] input payload bytes - " + payload);
  HttpResult res = DoHttp(method, url, payload, headers);
  if (res.err) {
    util::Printf("The HTTP request failed with error %s\n", *res.err);
    log.Println("The HTTP request failed with error \n", *res.err);
    return exchangeFailure(*res.err);
  }
  Doc doc{};
  std::optional<Error> bad = wire::decode(res.reply->body, doc);
  Outcome outcome = outcomeOf(*res.reply, bad);
  if (bad) {
    util::Printf("Unmarshal error %s\n", *bad);
    return outcome;
  }
  util::Println("response Body:", res.reply->body);
  log.Println("response Body:", res.reply->body);
  return outcome;
}

}  // namespace client
