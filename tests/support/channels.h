// Runs a piece of provider code in a forked child process and collects what it wrote on the
// three diagnostic channels: the file log (mylogger.log in the child's working directory),
// standard error and standard output. The child's working directory is a fresh temporary
// directory (removed afterwards); the file log is opened afresh there even when this process
// already has one. Bounded: a child that runs longer than `timeoutSeconds` is killed.
// Not thread-safe: call from the test's main thread.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

struct Channels {
  int exitCode = -1;    // what `body` returned; -1 when the child was killed or crashed
  std::string fileLog;  // mylogger.log
  std::string stdErr;
  std::string stdOut;
  std::string all() const { return fileLog + stdErr + stdOut; }
};

// `body` runs in the child; its return value becomes the child's exit code (0 to 255).
Channels captureChannels(const std::function<int()>& body, int timeoutSeconds = 60);

}  // namespace testsupport
