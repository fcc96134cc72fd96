#include "client/Server.h"

#include "util/customlogger.h"

namespace client {
namespace {

const char* const kCollection = "/devcfg/v3/slb/server";

// The name is percent-encoded as one path segment, so "/", "?", "#" and "%" in a name cannot
// change which object is addressed.
std::string memberUrl(const std::string& host, const std::string& name) {
  return "https://" + host + kCollection + "/" + pathSegment(name);
}

}  // namespace

Fetched<Server> GetServer(const std::string& authorization, const std::string& name,
                          const std::string& host) {
  return fetchDocument<Server>("GET", memberUrl(host, name), standardHeaders(authorization));
}

Outcome PostServer(const std::string& authorization, const Server& record,
                   const std::string& host) {
  return sendDocument("POST", "https://" + host + kCollection, record,
                      standardHeaders(authorization));
}

Outcome PutServer(const std::string& authorization, const std::string& name, const Server& record,
                  const std::string& host) {
  Headers headers = standardHeaders(authorization);
  util::GetLoggerInstance().Println("[INFO] received V  --" + record.Name.Name);
  return sendDocument("PUT", memberUrl(host, name), record, headers);
}

Outcome DeleteServer(const std::string& authorization, const std::string& name,
                     const std::string& host) {
  return deleteDocument<Server>(memberUrl(host, name), standardHeaders(authorization));
}

}  // namespace client
