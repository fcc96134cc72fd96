#include "ferrox/ferrox.h"

#include "util/customlogger.h"

namespace ferrox {

Ferrox NewTokenSession(const std::string& address, const std::string& username,
                       const std::string& password, LoginReport* report) {
  util::StderrLog().Println("[INFO] TOKEN");
  Ferrox client;
  client.Token = getAuthHeader(address, username, password, "/devcfg/v3/auth", report);
  client.Host = address;
  return client;
}

const Ferrox& clientOf(const std::any& meta) {
  static const Ferrox empty;
  const Ferrox* held = std::any_cast<Ferrox>(&meta);
  return held ? *held : empty;
}

}  // namespace ferrox
