#include "client/ServiceGroup.h"

namespace client {

template struct wire::Codec<ServiceGroup>;
namespace {

constexpr Collection kServiceGroups("/devcfg/v3/slb/service-group");

}  // namespace

Fetched<ServiceGroup> GetSG(const std::string& authorization, const std::string& name,
                            const Device& device) {
  return fetchDocument<ServiceGroup>("GET", kServiceGroups.memberUrl(device.host, name),
                                     standardHeaders(authorization), device.settings());
}

Outcome PostSG(const std::string& authorization, const ServiceGroup& sg, const Device& device) {
  return sendDocument("POST", kServiceGroups.url(device.host), sg, standardHeaders(authorization),
                      device.settings());
}

Outcome PutSG(const std::string& authorization, const std::string& name, const ServiceGroup& sg,
              const Device& device) {
  Headers headers = standardHeaders(authorization);
  util::GetLoggerInstance().Println("[INFO] received V  --" + sg.Name.Name);
  return sendDocument("PUT", kServiceGroups.memberUrl(device.host, name), sg, headers,
                      device.settings());
}

Outcome DeleteSG(const std::string& authorization, const std::string& name, const Device& device) {
  return deleteDocument<ServiceGroup>(kServiceGroups.memberUrl(device.host, name),
                                      standardHeaders(authorization), device.settings());
}

}  // namespace client
