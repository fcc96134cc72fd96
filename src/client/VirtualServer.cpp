#include "client/VirtualServer.h"

#include "util/customlogger.h"

namespace client {

template struct wire::Codec<VirtalServerInstanceMain>;
namespace {

constexpr Collection kVirtualServers("/devcfg/v3/slb/virtual-server");

// The line that opens both send endpoints: two blanks before "--", nothing else added.
void logReceived(const VirtalServerInstanceMain& record) {
  util::GetLoggerInstance().Println("[INFO] received V  --" + record.Name.Name + ",--" +
                                    record.Name.UUID);
}

}  // namespace

Fetched<VirtalServerInstanceMain> GetVS(const std::string& authorization, const std::string& name,
                                        const std::string& host) {
  return fetchDocument<VirtalServerInstanceMain>("GET", kVirtualServers.memberUrl(host, name),
                                                 standardHeaders(authorization));
}

Outcome PostVS(const std::string& authorization, const VirtalServerInstanceMain& record,
               const std::string& host) {
  logReceived(record);
  return sendDocument("POST", kVirtualServers.url(host), record, standardHeaders(authorization));
}

Outcome PutVS(const std::string& authorization, const std::string& name,
              const VirtalServerInstanceMain& record, const std::string& host) {
  logReceived(record);
  return sendDocument("PUT", kVirtualServers.memberUrl(host, name), record,
                      standardHeaders(authorization));
}

Outcome DeleteVS(const std::string& authorization, const std::string& name,
                 const std::string& host) {
  return fetchDocument<VirtalServerInstanceMain>("DELETE", kVirtualServers.memberUrl(host, name),
                                                 standardHeaders(authorization))
      .outcome;
}

}  // namespace client
