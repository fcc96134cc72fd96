/*
 * Replaces a request's Authorization value with that of the thread's current session and resends
 * once after a 401. Scopes nest by saving and restoring the thread-local pointer, while the
 * Session itself may be shared by threads. Its mutex guards the renewal state, and one caller logs
 * in while the others wait.
 */
#include "client/Session.h"

#include "client/Retry.h"
#include "util/customlogger.h"

namespace client {
namespace {

thread_local std::shared_ptr<Session> current;

}  // namespace

SessionScope::SessionScope(std::shared_ptr<Session> session) : previous_(std::move(current)) {
  current = std::move(session);
}

SessionScope::~SessionScope() { current = std::move(previous_); }

HttpResult SendInSession(const std::string& method, const std::string& url,
                         const std::optional<std::string>& body, const Headers& headers,
                         const Connection& connection) {
  auto it = headers.find("Authorization");
  if (!current || it == headers.end()) return Send(method, url, body, headers, connection);
  Headers h = headers;
  h["Authorization"] = current->authorization();
  HttpResult res = Send(method, url, body, h, connection);
  if (!res.reply || res.reply->code != 401) return res;
  // Passes the value actually sent, so renew can tell whether another thread has replaced it
  // meanwhile.
  std::optional<std::string> fresh = current->renew(h["Authorization"]);
  if (!fresh) return res;
  h["Authorization"] = *fresh;
  return Send(method, url, body, h, connection);
}

Session::Session(std::string authorization, Login login)
    : login_(std::move(login)), authorization_(std::move(authorization)) {}

std::string Session::authorization() const {
  std::lock_guard<std::mutex> lock(mu_);
  return authorization_;
}

int Session::renewals() const {
  std::lock_guard<std::mutex> lock(mu_);
  return renewals_;
}

std::optional<std::string> Session::renew(const std::string& rejected) {
  std::unique_lock<std::mutex> lock(mu_);
  done_.wait(lock, [&] { return !renewing_; });
  if (authorization_ != rejected) return authorization_;  // renewed since it was sent
  // Waiters of a failed login end here too, instead of each trying again.
  if (failed_ == rejected || !login_) return std::nullopt;
  renewing_ = true;
  ++renewals_;
  // The login runs unlocked, so other threads can still read the current value; renewing_ keeps a
  // second login out.
  lock.unlock();
  util::GetLoggerInstance().Println("[INFO] the device session expired (401): logging in again");
  std::optional<std::string> fresh;
  try {
    fresh = login_();
  } catch (...) {
    // An exception counts as a failed login; escaping, it would leave renewing_ set and waiters
    // blocked.
    fresh.reset();
  }
  lock.lock();
  renewing_ = false;
  if (fresh) {
    authorization_ = *fresh;
  } else {
    failed_ = rejected;
  }
  done_.notify_all();
  return fresh;
}

}  // namespace client
