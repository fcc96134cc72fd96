// After the handshake, file descriptor 1 is a pipe that this pump drains on its own thread.
// What arrives is queued for the stdio stream while a host has one open, and thrown away
// otherwise; the queue is bounded and drops data when full, so no write to fd 1 ever blocks,
// whatever the host does. Thread-safe: one reader thread, any number of consumers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tfplugin {

class StdoutPump {
 public:
  static constexpr size_t kChunk = 1024;              // bytes per stream message
  static constexpr size_t kQueueLimit = 1024 * 1024;  // bytes held for a slow stream

  StdoutPump() = default;
  ~StdoutPump();
  StdoutPump(const StdoutPump&) = delete;
  StdoutPump& operator=(const StdoutPump&) = delete;

  // Points fd 1 at the pump's pipe and starts draining. False (with `error`) on failure.
  bool start(std::string* error);
  // Flushes the C and C++ streams, points fd 1 at /dev/null, drains the rest, joins.
  void stop();
  // The process is shutting down: waiting consumers wake at once, and `next` no longer waits
  // for data.
  void release();

  // A stream consumer: registers while it lives, so data is queued instead of discarded.
  class Subscription {
   public:
    explicit Subscription(StdoutPump& pump);
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    // The next chunk, or nullopt after `wait` without data, or at once when nothing is queued
    // and the pump has stopped or been released.
    std::optional<std::string> next(std::chrono::milliseconds wait);

   private:
    StdoutPump& pump_;
  };

 private:
  void drain();

  int readFd_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  size_t queued_ = 0;
  int subscribers_ = 0;
  bool stopped_ = false;
  bool released_ = false;
};

}  // namespace tfplugin
