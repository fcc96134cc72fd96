#include "client/RibRoute.h"

#include "client/Http.h"
#include "util/customlogger.h"

namespace client {
namespace {

const char kCollection[] = "/devcfg/v3/ip/route/rib";
const char kSeparator[] = "+/";

std::string routeUrl(const std::string& host, const std::string& identity) {
  return "https://" + host + kCollection + "/" + ribRoutePath(identity);
}

// The exchange half of a POST or PUT, after its own lines: the same error, decoding and
// "response Body:" lines as every send.
Outcome exchangeRib(const std::string& method, const std::string& url, const std::string& payload,
                    const Headers& headers) {
  auto& log = util::GetLoggerInstance();
  HttpResult res = DoHttp(method, url, payload, headers);
  if (res.err) {
    util::Printf("The HTTP request failed with error %s\n", *res.err);
    log.Println("The HTTP request failed with error \n", *res.err);
    return exchangeFailure(*res.err);
  }
  Rib doc{};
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

}  // namespace

std::string ribRouteIdentity(std::string_view destination, std::string_view mask) {
  std::string id(destination);
  id += kSeparator;
  id += mask;
  return id;
}

std::string ribRoutePath(std::string_view identity) {
  size_t at = identity.find(kSeparator);
  if (at == std::string_view::npos) return pathSegment(identity);
  return pathSegment(identity.substr(0, at)) + kSeparator +
         pathSegment(identity.substr(at + sizeof(kSeparator) - 1));
}

Fetched<Rib> GetRibRoute(const std::string& authorization, const std::string& host,
                         const std::string& identity) {
  return fetchDocument<Rib>("GET", routeUrl(host, identity), standardHeaders(authorization));
}

Outcome PostRibRoute(const std::string& authorization, const Rib& record, const std::string& host) {
  auto& log = util::GetLoggerInstance();
  Headers headers = standardHeaders(authorization);
  log.Println("[INFO] Headers - " + headers["Accept"] + "," + headers["Content-Type"]);
  std::string payload = wire::encode(record);
  log.Println("[INFO] input payload bytes - " + payload);
  std::string url = "https://" + host + kCollection;
  log.Println("The HTTP request url \n", url);
  return exchangeRib("POST", url, payload, headers);
}

Outcome PutRibRoute(const std::string& authorization, const std::string& identity,
                    const Rib& record, const std::string& host) {
  auto& log = util::GetLoggerInstance();
  Headers headers = standardHeaders(authorization);
  std::string payload = wire::encode(record);
  log.Println("[INFO] input payload bytes - " + payload);
  std::string url = routeUrl(host, identity);
  log.Println("The HTTP request URL\n", url);
  return exchangeRib("PUT", url, payload, headers);
}

RibRouteDeleted DeleteRibRoute(const std::string& authorization, const std::string& identity,
                               const std::string& host) {
  Fetched<Rib> res =
      fetchDocument<Rib>("DELETE", routeUrl(host, identity), standardHeaders(authorization));
  return {std::move(res.err), std::move(res.outcome)};
}

}  // namespace client
