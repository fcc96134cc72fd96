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

}  // namespace client
