#include "client/RibRoute.h"

#include "util/customlogger.h"

namespace client {

template struct wire::Codec<Rib>;
namespace {

constexpr Collection kRoutes("/devcfg/v3/ip/route/rib");
const char kSeparator[] = "+/";

std::string routeUrl(const std::string& host, const std::string& identity) {
  return kRoutes.memberUrlAt(host, ribRoutePath(identity));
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
  const Headers headers = standardHeaders(authorization);
  logHeaders(headers);
  const std::string payload = logPayload(record);
  const std::string url = kRoutes.url(host);
  util::GetLoggerInstance().Println("The HTTP request url \n", url);
  return exchangePayload<Rib>("POST", url, payload, headers);
}

Outcome PutRibRoute(const std::string& authorization, const std::string& identity,
                    const Rib& record, const std::string& host) {
  const Headers headers = standardHeaders(authorization);
  const std::string payload = logPayload(record);
  const std::string url = routeUrl(host, identity);
  util::GetLoggerInstance().Println("The HTTP request URL\n", url);
  return exchangePayload<Rib>("PUT", url, payload, headers);
}

Outcome DeleteRibRoute(const std::string& authorization, const std::string& identity,
                       const std::string& host) {
  return deleteDocument<Rib>(routeUrl(host, identity), standardHeaders(authorization));
}

}  // namespace client
