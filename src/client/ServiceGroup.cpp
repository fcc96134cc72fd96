#include "client/ServiceGroup.h"

namespace client {

template struct wire::Codec<ServiceGroup>;
namespace {

constexpr Collection kServiceGroups("/devcfg/v3/slb/service-group");

}  // namespace

Fetched<ServiceGroup> GetSG(const std::string& authorization, const std::string& name,
                            const std::string& host) {
  return fetchDocument<ServiceGroup>("GET", kServiceGroups.memberUrl(host, name),
                                     standardHeaders(authorization));
}

Outcome PostSG(const std::string& authorization, const ServiceGroup& sg, const std::string& host) {
  return sendDocument("POST", kServiceGroups.url(host), sg, standardHeaders(authorization));
}

Outcome PutSG(const std::string& authorization, const std::string& name, const ServiceGroup& sg,
              const std::string& host) {
  Headers headers = standardHeaders(authorization);
  util::GetLoggerInstance().Println("[INFO] received V  --" + sg.Name.Name);
  return sendDocument("PUT", kServiceGroups.memberUrl(host, name), sg, headers);
}

Outcome DeleteSG(const std::string& authorization, const std::string& name,
                 const std::string& host) {
  return deleteDocument<ServiceGroup>(kServiceGroups.memberUrl(host, name),
                                      standardHeaders(authorization));
}

}  // namespace client
