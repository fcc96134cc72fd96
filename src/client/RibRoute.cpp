/*
 * Maps the four operations on a static route to URLs and passes them to the shared endpoint
 * helpers with the device's settings. Get, Put and Delete address one route by its identity
 * through routeUrl, while Post goes to the collection.
 */
#include "client/RibRoute.h"

#include "util/customlogger.h"

namespace client {

// The header declares this instantiation extern, so users of the header rely on the code generated
// here to link.
template struct wire::Codec<Rib>;
namespace {

constexpr Collection kRoutes("/devcfg/v3/ip/route/rib");
// An array, not a pointer: sizeof counts its two characters and the final NUL, and ribRoutePath
// skips sizeof - 1 = 2.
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
  // The slash of the separator must stay literal, so the halves are encoded apart; a later "+/"
  // belongs to the mask and is encoded with it.
  size_t at = identity.find(kSeparator);
  if (at == std::string_view::npos) return pathSegment(identity);
  return pathSegment(identity.substr(0, at)) + kSeparator +
         pathSegment(identity.substr(at + sizeof(kSeparator) - 1));
}

Fetched<Rib> GetRibRoute(const std::string& authorization, const Device& device,
                         const std::string& identity) {
  return fetchDocument<Rib>("GET", routeUrl(device.host, identity), standardHeaders(authorization),
                            device.settings());
}

Outcome PostRibRoute(const std::string& authorization, const Rib& record, const Device& device) {
  const Headers headers = standardHeaders(authorization);
  logHeaders(headers);
  const std::string payload = logPayload(record);
  const std::string url = kRoutes.url(device.host);
  util::GetLoggerInstance().Println("The HTTP request url \n", url);
  return exchangePayload<Rib>("POST", url, payload, headers, device.settings());
}

Outcome PutRibRoute(const std::string& authorization, const std::string& identity,
                    const Rib& record, const Device& device) {
  const Headers headers = standardHeaders(authorization);
  const std::string payload = logPayload(record);
  // `identity` alone selects the route replaced. It is not compared with the destination and mask
  // in `record`, so the caller keeps the two in step.
  const std::string url = routeUrl(device.host, identity);
  util::GetLoggerInstance().Println("The HTTP request URL\n", url);
  return exchangePayload<Rib>("PUT", url, payload, headers, device.settings());
}

Outcome DeleteRibRoute(const std::string& authorization, const std::string& identity,
                       const Device& device) {
  return deleteDocument<Rib>(routeUrl(device.host, identity), standardHeaders(authorization),
                             device.settings());
}

}  // namespace client
