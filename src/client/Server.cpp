/*
 * Sends the four real-server requests through the shared Endpoint helpers. GET, PUT and DELETE
 * address one member by name, while POST addresses the collection itself. Records arrive by value
 * and are moved into the helper, so nothing here reads a record after the send.
 */
#include "client/Server.h"

#include "util/customlogger.h"

namespace client {

// Matches the header's extern template declaration; without this instantiation, code using the
// codec would not link.
template struct wire::Codec<Server>;
namespace {

constexpr Collection kServers("/devcfg/v3/slb/server");

}  // namespace

Fetched<Server> GetServer(const std::string& authorization, const std::string& name,
                          const Device& device) {
  return fetchDocument<Server>("GET", kServers.memberUrl(device.host, name),
                               standardHeaders(authorization), device.settings());
}

Outcome PostServer(const std::string& authorization, Server record, const Device& device) {
  return sendTakenDocument("POST", kServers.url(device.host), std::move(record),
                           standardHeaders(authorization), device.settings());
}

Outcome PutServer(const std::string& authorization, const std::string& name, Server record,
                  const Device& device) {
  Headers headers = standardHeaders(authorization);
  // Reads the record before the next statement moves it. This name may differ from `name`, which
  // alone selects the URL.
  util::GetLoggerInstance().Println("[INFO] received V  --" + record.Name.Name);
  return sendTakenDocument("PUT", kServers.memberUrl(device.host, name), std::move(record), headers,
                           device.settings());
}

Outcome DeleteServer(const std::string& authorization, const std::string& name,
                     const Device& device) {
  return deleteDocument<Server>(kServers.memberUrl(device.host, name),
                                standardHeaders(authorization), device.settings());
}

}  // namespace client
