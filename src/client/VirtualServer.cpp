#include "client/VirtualServer.h"

#include "util/customlogger.h"

namespace client {
namespace {

const char* const kCollection = "/devcfg/v3/slb/virtual-server";

std::string objectUrl(const std::string& host, const std::string& name) {
  return "https://" + host + kCollection + "/" + pathSegment(name);
}

// The line that opens both send endpoints: two blanks before "--", nothing else added.
void logReceived(const VirtalServerInstanceMain& record) {
  util::GetLoggerInstance().Println("[INFO] received V  --" + record.Name.Name + ",--" +
                                    record.Name.UUID);
}

}  // namespace

Fetched<VirtalServerInstanceMain> GetVS(const std::string& authorization, const std::string& name,
                                        const std::string& host) {
  return fetchDocument<VirtalServerInstanceMain>("GET", objectUrl(host, name),
                                                 standardHeaders(authorization));
}

Outcome PostVS(const std::string& authorization, const VirtalServerInstanceMain& record,
               const std::string& host) {
  logReceived(record);
  return sendDocument("POST", "https://" + host + kCollection, record,
                      standardHeaders(authorization));
}

Outcome PutVS(const std::string& authorization, const std::string& name,
              const VirtalServerInstanceMain& record, const std::string& host) {
  logReceived(record);
  return sendDocument("PUT", objectUrl(host, name), record, standardHeaders(authorization));
}

Outcome DeleteVS(const std::string& authorization, const std::string& name,
                 const std::string& host) {
  return fetchDocument<VirtalServerInstanceMain>("DELETE", objectUrl(host, name),
                                                 standardHeaders(authorization))
      .outcome;
}

}  // namespace client
