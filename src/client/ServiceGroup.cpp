/*
 * Sends the four service-group requests through the shared Endpoint helpers, using one collection
 * path. POST goes to the collection, while the others append the caller's name to address one
 * group. No state is kept between calls, and the outcome goes back unchanged.
 */
#include "client/ServiceGroup.h"

namespace client {

// The header's extern template suppresses implicit instantiation elsewhere, so this definition
// must stay for users to link.
template struct wire::Codec<ServiceGroup>;
namespace {

constexpr Collection kServiceGroups("/devcfg/v3/slb/service-group");

}  // namespace

Fetched<ServiceGroup> GetSG(const std::string& authorization, const std::string& name,
                            const Device& device) {
  return fetchDocument<ServiceGroup>("GET", kServiceGroups.memberUrl(device.host, name),
                                     standardHeaders(authorization), device.settings());
}

Outcome PostSG(const std::string& authorization, ServiceGroup sg, const Device& device) {
  return sendTakenDocument("POST", kServiceGroups.url(device.host), std::move(sg),
                           standardHeaders(authorization), device.settings());
}

Outcome PutSG(const std::string& authorization, const std::string& name, ServiceGroup sg,
              const Device& device) {
  Headers headers = standardHeaders(authorization);
  // Must precede the send, which moves `sg` away. It logs the document's own name, even when
  // `name` in the URL differs.
  util::GetLoggerInstance().Println("[INFO] received V  --" + sg.Name.Name);
  return sendTakenDocument("PUT", kServiceGroups.memberUrl(device.host, name), std::move(sg),
                           headers, device.settings());
}

Outcome DeleteSG(const std::string& authorization, const std::string& name, const Device& device) {
  return deleteDocument<ServiceGroup>(kServiceGroups.memberUrl(device.host, name),
                                      standardHeaders(authorization), device.settings());
}

}  // namespace client
