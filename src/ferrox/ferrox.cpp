#include "ferrox/ferrox.h"

#include "util/customlogger.h"

namespace ferrox {

TokenSession NewTokenSession(const std::string& address, const std::string& username,
                             const std::string& password) {
  util::StderrLog().Println("[INFO] TOKEN");
  Login login = getAuthHeader(address, username, password, "/devcfg/v3/auth");
  TokenSession session;
  session.client.Token = std::move(login.authorization);
  session.client.Host = address;
  session.err = std::move(login.err);
  return session;
}

const Ferrox& clientOf(const std::any& meta) {
  static const Ferrox empty;
  const Ferrox* held = std::any_cast<Ferrox>(&meta);
  return held ? *held : empty;
}

}  // namespace ferrox
