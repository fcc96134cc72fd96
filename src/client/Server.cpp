#include "client/Server.h"

#include "util/customlogger.h"

namespace client {

template struct wire::Codec<Server>;
namespace {

constexpr Collection kServers("/devcfg/v3/slb/server");

}  // namespace

Fetched<Server> GetServer(const std::string& authorization, const std::string& name,
                          const std::string& host) {
  return fetchDocument<Server>("GET", kServers.memberUrl(host, name),
                               standardHeaders(authorization));
}

Outcome PostServer(const std::string& authorization, const Server& record,
                   const std::string& host) {
  return sendDocument("POST", kServers.url(host), record, standardHeaders(authorization));
}

Outcome PutServer(const std::string& authorization, const std::string& name, const Server& record,
                  const std::string& host) {
  Headers headers = standardHeaders(authorization);
  util::GetLoggerInstance().Println("[INFO] received V  --" + record.Name.Name);
  return sendDocument("PUT", kServers.memberUrl(host, name), record, headers);
}

Outcome DeleteServer(const std::string& authorization, const std::string& name,
                     const std::string& host) {
  return deleteDocument<Server>(kServers.memberUrl(host, name), standardHeaders(authorization));
}

}  // namespace client
