/*
 * Turns what came back from an exchange into an Outcome and words it for the user. A reply goes
 * through outcomeOf, which keeps the decoder's error for a 2xx status and takes the device's own
 * message for the rest. An exchange without a reply goes through reportExchangeFailure, which
 * prints and logs the error before exchangeFailure wraps it. describe() later renders either
 * result as one sentence.
 */
#include "client/Endpoint.h"

#include <nlohmann/json.hpp>

#include "util/devicetext.h"
#include "util/utf8.h"

namespace client {
namespace {

// Depth-first search for a non-empty string member named "msg", "message" or "description".
std::optional<std::string> findMessage(const nlohmann::json& v, int depth) {
  // The root is depth 0, so {"response":{"err":{"msg":"x"}}} yields "x" at depth 2. Arrays are not
  // objects, so the search ends at them.
  if (depth > 4 || !v.is_object()) return std::nullopt;
  for (const char* key : {"msg", "message", "description"}) {
    auto it = v.find(key);
    if (it != v.end() && it->is_string() && !it->get<std::string>().empty()) {
      return it->get<std::string>();
    }
  }
  // Children are searched only after this object's own keys, so an outer message wins over a
  // nested one.
  for (const auto& [k, child] : v.items()) {
    if (auto m = findMessage(child, depth + 1)) return m;
  }
  return std::nullopt;
}

}  // namespace

std::string Outcome::describe() const {
  // Whatever came from the device is shown escaped and capped (util/devicetext.h).
  const std::string status = util::deviceText(statusText, 200);
  const std::string said = util::deviceText(message);
  switch (kind) {
    case Kind::ExchangeFailed:
      if (sent) return "The request was sent, but its reply was lost: " + said + ".";
      return "The request did not reach the device: " + said;
    case Kind::Undecodable:
      return "The device answered " + status +
             " with a body that is not the expected document: " + said;
    default:
      return "The device answered " + status + (said.empty() ? "" : ": " + said);
  }
}

Headers standardHeaders(const std::string& token) {
  return {{"Accept", "application/json"},
          {"Content-Type", "application/json"},
          {"Authorization", token}};
}

std::string deviceMessage(std::string_view body) {
  nlohmann::json doc;
  // A body nested too deeply is never parsed: doc stays null, findMessage finds nothing in it, and
  // the excerpt is used. With exceptions off, malformed JSON gives a discarded value and ends
  // there too.
  if (!wire::nestedTooDeeply(body)) doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_discarded()) {
    if (auto m = findMessage(doc, 0)) return *m;
  }
  std::string excerpt(util::utf8::cutAt(body, 200));  // whole characters only
  while (!excerpt.empty() && (excerpt.back() == '\n' || excerpt.back() == ' ')) excerpt.pop_back();
  return excerpt;
}

Outcome outcomeOf(const Response& reply, const std::optional<Error>& decodeError) {
  Outcome o;
  o.status = reply.code;
  o.statusText = reply.status;
  if (reply.code >= 200 && reply.code < 300) {
    o.kind = decodeError ? Outcome::Kind::Undecodable : Outcome::Kind::Success;
    if (decodeError) o.message = decodeError->message;
  } else {
    // Only 404 counts as NotFound; a 3xx or 500 becomes DeviceError.
    o.kind = reply.code == 404 ? Outcome::Kind::NotFound : Outcome::Kind::DeviceError;
    o.message = deviceMessage(reply.body);
  }
  return o;
}

Outcome exchangeFailure(const Error& err, bool sent) {
  Outcome o;
  o.kind = Outcome::Kind::ExchangeFailed;
  o.message = err.message;
  o.sent = sent;
  return o;
}

Outcome reportExchangeFailure(const Error& err, bool sent) {
  util::Printf("The HTTP request failed with error %s\n", err);
  util::GetLoggerInstance().Println("The HTTP request failed with error \n", err);
  return exchangeFailure(err, sent);
}

void logHeaders(const Headers& headers) {
  // A header that is not set is logged as empty text.
  auto value = [&](const char* name) {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  };
  util::GetLoggerInstance().Println("[INFO] Headers - " + value("Accept") + "," +
                                    value("Content-Type"));
}

}  // namespace client
