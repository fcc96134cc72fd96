// The device session of one provider configuration: the Authorization value that every request
// carries, replaced by one new login when the device answers 401 to it (the session expired
// during a long apply). Every operation of the provider shares one Session on its threads.
// Thread-safe.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "client/Http.h"

namespace client {

class Session {
 public:
  // A new login: the Authorization value it yields, or nothing when it failed.
  using Login = std::function<std::optional<std::string>()>;

  Session(std::string authorization, Login login);

  // The Authorization value to send now.
  std::string authorization() const;

  // A request that carried `rejected` was answered 401. Returns the value to send it with once
  // more: the one a login made since (every caller that saw the same value rejected shares one
  // login; the callers that come while it runs wait for it), or nothing when that login failed.
  // A value whose renewal failed is not renewed again.
  std::optional<std::string> renew(const std::string& rejected);

  // Logins made by renew so far.
  int renewals() const;

 private:
  Login login_;
  mutable std::mutex mu_;
  std::condition_variable done_;
  std::string authorization_;
  std::string failed_;  // the rejected value whose renewal failed
  bool renewing_ = false;
  int renewals_ = 0;
};

// The session of the resource operation running on this thread, for the lifetime of the object
// (none: the exchanges carry the Authorization value they are given, and a 401 is final).
class SessionScope {
 public:
  explicit SessionScope(std::shared_ptr<Session> session);
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  std::shared_ptr<Session> previous_;
};

// One exchange (DoHttp) in the session of this thread's operation: a request with an
// Authorization header carries the session's current value; answered 401, the session is
// renewed ("[INFO] the device session expired (401): logging in again" on the file log for
// the one login) and the request is sent once more with the new value. A second 401, or a
// failed login, is the answer. Without a session, or without the header, it is DoHttp.
// Each exchange is Send's (client/Retry.h), with the connection's settings and retries.
HttpResult SendInSession(const std::string& method, const std::string& url,
                         const std::optional<std::string>& body, const Headers& headers,
                         const Connection& connection = {});

}  // namespace client
