#include "client/ServiceGroup.h"

namespace client {
namespace {

const char* const kCollection = "/devcfg/v3/slb/service-group";

std::string collectionUrl(const std::string& host) { return "https://" + host + kCollection; }

std::string memberUrl(const std::string& host, const std::string& name) {
  return collectionUrl(host) + "/" + pathSegment(name);
}

}  // namespace

Fetched<ServiceGroup> GetSG(const std::string& authorization, const std::string& name,
                            const std::string& host) {
  return fetchDocument<ServiceGroup>("GET", memberUrl(host, name), standardHeaders(authorization));
}

Outcome PostSG(const std::string& authorization, const ServiceGroup& sg, const std::string& host) {
  return sendDocument("POST", collectionUrl(host), sg, standardHeaders(authorization));
}

Outcome PutSG(const std::string& authorization, const std::string& name, const ServiceGroup& sg,
              const std::string& host) {
  Headers headers = standardHeaders(authorization);
  util::GetLoggerInstance().Println("[INFO] received V  --" + sg.Name.Name);
  return sendDocument("PUT", memberUrl(host, name), sg, headers);
}

Outcome DeleteSG(const std::string& authorization, const std::string& name,
                 const std::string& host) {
  return deleteDocument<ServiceGroup>(memberUrl(host, name), standardHeaders(authorization));
}

}  // namespace client
