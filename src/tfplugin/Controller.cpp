/*
 * Records once how the process is to end and publishes it three ways: an atomic flag for quick
 * checks, a condition variable for wait(), and an eventfd for a poll loop. Shutdown, drain() and
 * hostLeft() all funnel into set().
 */
#include "tfplugin/Controller.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace tfplugin {

ShutdownSignal::ShutdownSignal(bool hostBound)
    : hostBound_(hostBound), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ShutdownSignal::~ShutdownSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void ShutdownSignal::set(Ending ending) {
  std::lock_guard<std::mutex> lock(mu_);
  if (triggered_) return;
  ending_ = ending;
  triggered_ = true;
  cv_.notify_all();
  // Nothing here reads the counter back, so the descriptor stays readable after this single write.
  if (fd_ >= 0) {
    uint64_t one = 1;
    ssize_t written = ::write(fd_, &one, sizeof one);  // fails only on a full counter
    (void)written;
  }
}

void ShutdownSignal::trigger() { set(Ending::Shutdown); }
void ShutdownSignal::drain() { set(Ending::Drain); }

void ShutdownSignal::hostLeft() {
  if (hostBound_) drain();
}

ShutdownSignal::Ending ShutdownSignal::wait() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return triggered_.load(); });
  return ending_;
}

RpcStatus ControllerService::Shutdown(CallContext*, const plugin::Empty*, plugin::Empty*) {
  signal_.trigger();
  return RpcStatus::OK();
}

}  // namespace tfplugin
