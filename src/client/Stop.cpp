#include "client/Stop.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace client {
namespace {

std::atomic<bool> stopped{false};

// The stop's descriptor, -1 until made. Lock-free, so that a forked child can drop it whatever
// another thread of the parent was doing.
std::atomic<int> signalFd{-1};

void raise(int fd) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

// A forked child must not share its parent's descriptor: a stop in one would wake the other's
// waits. It makes its own at its first wait.
void dropInChild() {
  int fd = signalFd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace

void StopExchanges() {
  stopped = true;
  // Whoever comes second, this or the descriptor's maker, sees the other's change and raises it.
  int fd = signalFd.load();
  if (fd >= 0) raise(fd);
}

bool ExchangesStopped() { return stopped.load(); }

void ResumeExchanges() {
  stopped = false;
  int fd = signalFd.load();
  uint64_t count;
  if (fd >= 0) [[maybe_unused]]
    ssize_t n = ::read(fd, &count, sizeof count);
}

int StopSignal() {
  int fd = signalFd.load();
  if (fd >= 0) return fd;
  static std::once_flag registered;
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, dropInChild); });
  fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return -1;
  int none = -1;
  if (!signalFd.compare_exchange_strong(none, fd)) {  // another thread made one first
    ::close(fd);
    return none;
  }
  if (stopped) raise(fd);
  return fd;
}

}  // namespace client
