/*
 * Logs in to the device and wraps the result as a client value, then finds that value again inside
 * an operation's std::any.
 */
#include "ferrox/ferrox.h"

#include "util/customlogger.h"

namespace ferrox {

TokenSession NewTokenSession(const std::string& host, const std::string& username,
                             const std::string& password,
                             std::shared_ptr<const client::Connection> connection) {
  util::StderrLog().Println("[INFO] TOKEN");
  TokenSession session;
  session.client.Host = host;
  session.client.Connection = std::move(connection);
  // device() is built from Host and Connection, so both are set before the login uses it.
  Login login = getAuthHeader(session.client.device(), username, password, "/devcfg/v3/auth");
  session.client.Token = std::move(login.authorization);
  session.err = std::move(login.err);
  return session;
}

const Ferrox& clientOf(const std::any& meta) {
  static const Ferrox empty;
  // The pointer form of any_cast gives null instead of throwing.
  const Ferrox* held = std::any_cast<Ferrox>(&meta);
  return held ? *held : empty;
}

}  // namespace ferrox
