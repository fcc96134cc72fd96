/*
 * Moves what is written to fd 1 through a pipe into a bounded queue that stream consumers take
 * from. start() redirects fd 1 and launches the reader thread; drain() fills the queue under mu_,
 * and Subscription::next() empties it, woken through cv_. Consumers share the one queue, so a
 * chunk goes to one of them, not to each.
 */
#include "tfplugin/StdoutPump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tfplugin {

StdoutPump::~StdoutPump() { stop(); }

bool StdoutPump::start(std::string* error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = std::string("cannot make the stdout pipe: ") + std::strerror(errno);
    return false;
  }
  std::fflush(stdout);
  std::cout.flush();
  if (::dup2(fds[1], 1) < 0) {
    if (error) *error = std::string("cannot redirect stdout: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  ::close(fds[1]);
  readFd_ = fds[0];
  reader_ = std::thread([this] { drain(); });
  return true;
}

void StdoutPump::stop() {
  if (!reader_.joinable()) return;
  std::fflush(stdout);
  std::cout.flush();
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devnull >= 0) {
    ::dup2(devnull, 1);  // closes the last write end: the reader sees the end of the pipe
    ::close(devnull);
  } else {
    ::close(1);
  }
  // Joined before mu_ is taken, since the reader may need that lock to finish, and before the
  // descriptor it reads is closed.
  reader_.join();
  ::close(readFd_);
  readFd_ = -1;
  std::lock_guard<std::mutex> lock(mu_);
  stopped_ = true;
  cv_.notify_all();
}

void StdoutPump::release() {
  std::lock_guard<std::mutex> lock(mu_);
  released_ = true;
  cv_.notify_all();
}

void StdoutPump::drain() {
  char buf[kChunk];
  for (;;) {
    ssize_t n = ::read(readFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(mu_);
    // A chunk that does not fit is dropped whole: with 1,048,000 bytes queued, 1024 more would
    // exceed 1,048,576.
    if (subscribers_ == 0 || queued_ + static_cast<size_t>(n) > kQueueLimit) continue;
    queue_.emplace_back(buf, static_cast<size_t>(n));
    queued_ += static_cast<size_t>(n);
    cv_.notify_one();
  }
}

StdoutPump::Subscription::Subscription(StdoutPump& pump) : pump_(pump) {
  std::lock_guard<std::mutex> lock(pump_.mu_);
  ++pump_.subscribers_;
}

StdoutPump::Subscription::~Subscription() {
  std::lock_guard<std::mutex> lock(pump_.mu_);
  if (--pump_.subscribers_ == 0) {
    // The last consumer to leave empties the queue, so a later one does not start with old output.
    pump_.queue_.clear();
    pump_.queued_ = 0;
  }
}

std::optional<std::string> StdoutPump::Subscription::next(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(pump_.mu_);
  pump_.cv_.wait_for(lock, wait,
                     [&] { return !pump_.queue_.empty() || pump_.stopped_ || pump_.released_; });
  // Queued data is handed out first, even after stop() or release().
  if (pump_.queue_.empty()) return std::nullopt;
  std::string chunk = std::move(pump_.queue_.front());
  pump_.queue_.pop_front();
  pump_.queued_ -= chunk.size();
  return chunk;
}

}  // namespace tfplugin
