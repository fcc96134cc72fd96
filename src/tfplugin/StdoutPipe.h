// After the handshake, file descriptor 1 is a pipe whose read end the event loop drains
// (ServerLoop): what arrives goes to the stdio streams open then, in messages of at most kChunk
// bytes, and is thrown away when none is open or a stream holds kQueueLimit bytes unsent, so no
// write to fd 1 ever blocks, whatever the host does. Not thread-safe: Serve owns it.
#pragma once

#include <cstddef>
#include <string>

namespace tfplugin {

class StdoutPipe {
 public:
  static constexpr size_t kChunk = 1024;              // bytes per stream message
  static constexpr size_t kQueueLimit = 1024 * 1024;  // bytes held for a slow stream

  StdoutPipe() = default;
  ~StdoutPipe();
  StdoutPipe(const StdoutPipe&) = delete;
  StdoutPipe& operator=(const StdoutPipe&) = delete;

  // Points fd 1 at the pipe (its read end non-blocking). False (with `error`) on failure.
  bool start(std::string* error);
  // The read end; -1 when the pipe was never started.
  int readFd() const { return readFd_; }
  // Flushes the C and C++ streams, points fd 1 at /dev/null and closes the read end.
  void stop();

 private:
  int readFd_ = -1;
};

}  // namespace tfplugin
