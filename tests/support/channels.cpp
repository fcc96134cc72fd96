/*
 * Forks a child that runs the body with descriptors 1 and 2 pointed at files in a temporary
 * directory, while the parent polls for its end until a deadline. The parent reads the files back
 * after the child has been waited for, so files rather than pipes spare it from draining output
 * meanwhile. The directory is deleted last, once its contents are in the result.
 */
#include "support/channels.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "util/customlogger.h"

namespace testsupport {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

Channels captureChannels(const std::function<int()>& body, int timeoutSeconds) {
  Channels out;
  char tmpl[] = "/tmp/ferrox-channels-XXXXXX";
  if (!mkdtemp(tmpl)) return out;
  const std::string dir = tmpl;
  const std::string errPath = dir + "/stderr.txt", outPath = dir + "/stdout.txt";

  pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    if (chdir(dir.c_str()) == 0) {
      int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(e, 2);
      dup2(o, 1);
      // The file log: created here by this call, or inherited from the parent and then pointed
      // at a fresh mylogger.log in this directory.
      int logFd = util::GetLoggerInstance().Logger.Fd();
      int fresh = open("mylogger.log", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // dup2 keeps the descriptor number the logger already holds, so the logger needs no change
      // to write into the new file.
      if (logFd >= 0 && fresh >= 0 && fresh != logFd) dup2(fresh, logFd);
      try {
        code = body();
      } catch (...) {
        code = 3;
      }
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent. The mask keeps the
    // low eight bits, so 256 becomes 0.
    _exit(code & 0xFF);
  }
  if (pid > 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A killed child keeps exitCode at -1, yet what it wrote before is still collected.
    if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
    out.fileLog = readAll(dir + "/mylogger.log");
    out.stdErr = readAll(errPath);
    out.stdOut = readAll(outPath);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return out;
}

}  // namespace testsupport
