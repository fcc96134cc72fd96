/*
 * Replaces fd 1 with a pipe in start() and with /dev/null in stop(); the reading is left to the
 * holder of readFd().
 */
#include "tfplugin/StdoutPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tfplugin {

StdoutPipe::~StdoutPipe() { stop(); }

bool StdoutPipe::start(std::string* error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = std::string("cannot make the stdout pipe: ") + std::strerror(errno);
    return false;
  }
  // Flushed first, so that text printed earlier still goes to the old stdout.
  std::fflush(stdout);
  std::cout.flush();
  if (::dup2(fds[1], 1) < 0) {
    if (error) *error = std::string("cannot redirect stdout: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  readFd_ = fds[0];
  return true;
}

void StdoutPipe::stop() {
  if (readFd_ < 0) return;
  std::fflush(stdout);
  std::cout.flush();
  // fd 1 leaves the pipe before the read end closes; in the other order a write could raise
  // SIGPIPE.
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devnull >= 0) {
    ::dup2(devnull, 1);
    ::close(devnull);
  } else {
    ::close(1);
  }
  ::close(readFd_);
  readFd_ = -1;
}

}  // namespace tfplugin
