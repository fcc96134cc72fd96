// The request pattern shared by every endpoint function: the standard headers, the collection
// paths (client/Collection.h), and the fetch and send skeletons with their diagnostic lines. Each
// skeleton also reports the outcome of the exchange (status class and the device's message) to its
// caller. Stateless and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/Collection.h"
#include "client/Connection.h"
#include "client/Error.h"
#include "client/Http.h"
#include "client/Session.h"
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
  // ExchangeFailed: the request was sent (wholly or in part) before the exchange failed, so the
  // device may have acted on it.
  bool sent = false;
  // The exchange error of a request whose reply was lost, when asking the device afterwards
  // settled the outcome (this outcome is then the answer to that question).
  std::string lostReply;

  bool accepted() const { return kind == Kind::Success || kind == Kind::Undecodable; }
  bool notFound() const { return kind == Kind::NotFound; }
  // No reply to a request that was sent: whether the device acted is not known.
  bool unknown() const { return kind == Kind::ExchangeFailed && sent; }
  // A sentence for a diagnostic's detail, e.g.
  // "The device answered 400 Bad Request: Object already exists", or for an exchange failure
  // "The request did not reach the device: ..." (nothing sent) or "The request was sent, but its
  // reply was lost: ...".
  std::string describe() const;
};

// "Accept" and "Content-Type" set to "application/json", and "Authorization" set to `token`.
Headers standardHeaders(const std::string& token);

// The message of a device error document ({"response":{"err":{"msg":...}}} and similar), or a
// short excerpt of the body when it has none.
std::string deviceMessage(std::string_view body);

// Classifies a reply by its status, given whether its body decoded.
Outcome outcomeOf(const Response& reply, const std::optional<Error>& decodeError);
Outcome exchangeFailure(const Error& err, bool sent = false);

// A fetch's outcome and, when the body decoded, its record (an exchange that failed is the
// outcome ExchangeFailed, whose message is the exchange's error).
template <wire::Record Doc>
struct Fetched {
  std::optional<Doc> record;  // present when the body decoded
  nlohmann::json document;    // the parsed body, when it decoded (which keys the device sent)
  Outcome outcome;
};

// Step 5 of every endpoint, the exchange failed: "The HTTP request failed with error %s\n" on
// standard output, then the print line of "The HTTP request failed with error \n" and the
// error on the file log. Returns the outcome ExchangeFailed.
Outcome reportExchangeFailure(const Error& err, bool sent = false);

// "[INFO] Headers - " followed by the "Accept" value, "," and the "Content-Type" value on the
// file log (the Authorization value is never part of it).
void logHeaders(const Headers& headers);

// Fetch skeleton (GET, DELETE): one exchange without a body; on an exchange error the lines of
// reportExchangeFailure; on a decoding failure "Unmarshal error %s\n" on standard output;
// otherwise the record's rendering on standard output and
// "[INFO] GET REQ RES.........................." with it on the file log.
template <wire::Record Doc>
Fetched<Doc> fetchDocument(const std::string& method, const std::string& url,
                           const Headers& headers, const Connection& connection = {}) {
  auto& log = util::GetLoggerInstance();
  Fetched<Doc> out;
  HttpResult res = SendInSession(method, url, std::nullopt, headers, connection);
  if (res.err) {
    out.outcome = reportExchangeFailure(*res.err, res.sent);
    return out;
  }
  Doc doc{};
  nlohmann::json parsed;
  std::optional<Error> bad = wire::parseDocument(res.reply->body, parsed);
  if (!bad) bad = wire::Codec<Doc>::decodeParsed(parsed, doc);
  out.outcome = outcomeOf(*res.reply, bad);
  if (bad) {
    util::Printf("Unmarshal error %s\n", *bad);
    return out;
  }
  util::Print(doc);
  log.Println("[INFO] GET REQ RES..........................", doc);
  out.record = std::move(doc);
  out.document = std::move(parsed);
  return out;
}

// A DELETE through the fetch skeleton. The outcome is the whole result: an exchange error is
// the outcome ExchangeFailed, whose message is the error. When the reply was lost, a GET of the
// same path asks the device (after "[INFO] The reply to the delete was lost: asking the device
// whether it still holds the object" on the file log): 404 settles it as gone (the 404 outcome,
// with `lostReply` set); otherwise the outcome stays the lost reply's, and its message says
// what the device answered.
template <wire::Record Doc>
Outcome deleteDocument(const std::string& url, const Headers& headers,
                       const Connection& connection = {}) {
  Outcome deleted = fetchDocument<Doc>("DELETE", url, headers, connection).outcome;
  if (!deleted.unknown()) return deleted;
  util::GetLoggerInstance().Println(
      "[INFO] The reply to the delete was lost: asking the device whether it still holds the "
      "object");
  Outcome asked = fetchDocument<Doc>("GET", url, headers, connection).outcome;
  if (asked.notFound()) {
    asked.lostReply = deleted.message;
    return asked;
  }
  deleted.message += asked.accepted() ? "; the device still holds the object"
                                      : "; asking the device whether it still holds the object "
                                        "failed too: " +
                                            asked.describe();
  return deleted;
}

// "[INFO] input payload bytes - " followed by the record's JSON on the file log; returns the
// JSON, the body of a POST or PUT.
template <wire::Record Doc>
std::string logPayload(const Doc& record) {
  std::string payload = wire::encode(record);
  util::GetLoggerInstance().Println("[INFO] input payload bytes - " + payload);
  return payload;
}

// The reply half of the send skeleton, for an endpoint that has written its own lines before
// the exchange: one exchange with `payload`; the exchange-error and decoding lines of the fetch
// skeleton (the reply is decoded as a `Doc` only to test it); on success "response Body:" and
// the body on standard output, then on the file log.
template <wire::Record Doc>
Outcome exchangePayload(const std::string& method, const std::string& url,
                        const std::string& payload, const Headers& headers,
                        const Connection& connection = {}) {
  HttpResult res = SendInSession(method, url, payload, headers, connection);
  if (res.err) return reportExchangeFailure(*res.err, res.sent);
  Doc doc{};
  std::optional<Error> bad = wire::decode(res.reply->body, doc);
  Outcome outcome = outcomeOf(*res.reply, bad);
  if (bad) {
    util::Printf("Unmarshal error %s\n", *bad);
    return outcome;
  }
  util::Println("response Body:", res.reply->body);
  util::GetLoggerInstance().Println("response Body:", res.reply->body);
  return outcome;
}

// Send skeleton (POST, PUT): the payload line, then the reply half above.
template <wire::Record Doc>
Outcome sendDocument(const std::string& method, const std::string& url, const Doc& record,
                     const Headers& headers, const Connection& connection = {}) {
  const std::string payload = logPayload(record);
  return exchangePayload<Doc>(method, url, payload, headers, connection);
}

// The same for a record the caller gives up: it is dropped as soon as the payload is made, so
// that it is not held during the exchange beside the payload and the reply.
template <wire::Record Doc>
Outcome sendTakenDocument(const std::string& method, const std::string& url, Doc record,
                          const Headers& headers, const Connection& connection = {}) {
  const std::string payload = logPayload(record);
  record = Doc{};
  return exchangePayload<Doc>(method, url, payload, headers, connection);
}

}  // namespace client
