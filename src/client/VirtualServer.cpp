/*
 * Turns each virtual-server call into a single exchange with the device. One collection constant
 * supplies the URLs, bare for a create and with the name added otherwise, and the authorization
 * value becomes the standard headers. Both sends log the record before the exchange starts, so the
 * line is issued even when the exchange then fails.
 */
#include "client/VirtualServer.h"

#include "util/customlogger.h"

namespace client {

// Pairs with the extern template in the header: code that includes the header relies on this
// instantiation, so removing it leaves the link with unresolved symbols.
template struct wire::Codec<VirtalServerInstanceMain>;
namespace {

constexpr Collection kVirtualServers("/devcfg/v3/slb/virtual-server");

// The line that opens both send endpoints: two blanks before "--", nothing else added.
void logReceived(const VirtalServerInstanceMain& record) {
  // A record named web1 with no UUID logs "[INFO] received V  --web1,--".
  util::GetLoggerInstance().Println("[INFO] received V  --" + record.Name.Name + ",--" +
                                    record.Name.UUID);
}

}  // namespace

Fetched<VirtalServerInstanceMain> GetVS(const std::string& authorization, const std::string& name,
                                        const Device& device) {
  return fetchDocument<VirtalServerInstanceMain>("GET",
                                                 kVirtualServers.memberUrl(device.host, name),
                                                 standardHeaders(authorization), device.settings());
}

Outcome PostVS(const std::string& authorization, const VirtalServerInstanceMain& record,
               const Device& device) {
  logReceived(record);
  return sendDocument("POST", kVirtualServers.url(device.host), record,
                      standardHeaders(authorization), device.settings());
}

Outcome PutVS(const std::string& authorization, const std::string& name,
              const VirtalServerInstanceMain& record, const Device& device) {
  logReceived(record);
  // The path comes from `name` and the body from the record; the two names are not compared here.
  return sendDocument("PUT", kVirtualServers.memberUrl(device.host, name), record,
                      standardHeaders(authorization), device.settings());
}

Outcome DeleteVS(const std::string& authorization, const std::string& name, const Device& device) {
  // Runs as a fetch of the document type, of which only the outcome is kept.
  return fetchDocument<VirtalServerInstanceMain>("DELETE",
                                                 kVirtualServers.memberUrl(device.host, name),
                                                 standardHeaders(authorization), device.settings())
      .outcome;
}

}  // namespace client
