#include "client/Http.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <variant>

#include "client/Exchange.h"
#include "util/customlogger.h"

namespace client {
namespace {

std::atomic<long> connectSeconds{ExchangeLimits{}.connectSeconds};
std::atomic<long> idleSeconds{ExchangeLimits{}.idleSeconds};
std::atomic<long> totalSeconds{ExchangeLimits{}.totalSeconds};
std::atomic<long> longestSeconds{0};  // the longest deadline of an exchange begun so far

void noteDeadline(long seconds) {
  long seen = longestSeconds.load();
  while (seen < seconds && !longestSeconds.compare_exchange_weak(seen, seconds)) {
  }
}

// "Get", "Post": the method as the error texts name it.
std::string titleCase(const std::string& method) {
  std::string out;
  for (size_t i = 0; i < method.size(); ++i) {
    char c = method[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
  }
  return out;
}

}  // namespace

void SetExchangeLimits(ExchangeLimits limits) {
  connectSeconds = limits.connectSeconds;
  idleSeconds = limits.idleSeconds;
  totalSeconds = limits.totalSeconds;
}

ExchangeLimits GetExchangeLimits() {
  return {connectSeconds.load(), idleSeconds.load(), totalSeconds.load()};
}

long LongestExchangeSeconds() { return longestSeconds.load(); }

HttpResult DoHttp(const std::string& method, const std::string& url,
                  const std::optional<std::string>& body, const Headers& headers,
                  const Connection& connection) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] inside do http");

  std::variant<Request, Error> prepared = prepareRequest(method, url, body, headers);
  if (auto* refused = std::get_if<Error>(&prepared)) {
    log.Println("[INFO] error creating new request");
    return {std::nullopt, std::move(*refused), false, HttpResult::Step::Request};
  }

  auto fail = [&](const std::string& failure, HttpResult::Step step,
                  Error::Cause cause = Error::Cause::Other) -> HttpResult {
    log.Println("[INFO] error ");
    bool sent = step == HttpResult::Step::Send || step == HttpResult::Step::Receive;
    return {std::nullopt, Error{titleCase(method) + " \"" + url + "\": " + failure, cause}, sent,
            step};
  };
  // The connection's request_timeout bounds connecting and each wait (the deadline is never
  // shorter).
  ExchangeLimits limits = GetExchangeLimits();
  if (connection.timeoutSeconds > 0) {
    limits.connectSeconds = limits.idleSeconds = connection.timeoutSeconds;
    limits.totalSeconds = std::max(limits.totalSeconds, connection.timeoutSeconds);
  }
  noteDeadline(limits.totalSeconds);
  Response reply;
  // Whatever the HTTP or TLS library throws fails the exchange at the step it was in, never
  // escaping it: from the send step on, the request may have reached the device.
  HttpResult::Step at = HttpResult::Step::Connect;
  try {
    Exchange exchange(std::get<Request>(prepared), connection, limits);
    if (auto failure = exchange.connect()) {
      const auto& refused = exchange.refusedCertificate();
      return fail(*failure, HttpResult::Step::Connect,
                  refused ? refused->cause : Error::Cause::Other);
    }
    // From the first byte written on, the device may act on the request.
    at = HttpResult::Step::Send;
    if (auto failure = exchange.send()) return fail(*failure, HttpResult::Step::Send);
    at = HttpResult::Step::Receive;
    if (auto failure = exchange.receive(reply)) return fail(*failure, HttpResult::Step::Receive);
    exchange.close();
  } catch (const std::exception& e) {
    return fail(std::string("the exchange failed: ") + e.what(), at);
  }

  log.Println("[INFO] status -" + reply.status);
  return {std::move(reply), std::nullopt};
}

}  // namespace client
