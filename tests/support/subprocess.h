// Child processes for tests: start a program with an exact environment and working directory
// in its own process group, capture standard output and standard error through pipes, bound its
// run time, and kill the whole group (the program and anything it started) when it overruns.
// Functions are safe to call from several threads; one Child is owned by one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is the program: a path, or a name looked up on PATH
  std::vector<std::string> env;   // the complete environment, "NAME=value" each
  std::string cwd;                // working directory; empty keeps the current one
};

// A started child. The pipe ends belong to the parent; -1 once closed.
struct Child {
  pid_t pid = -1;
  int stdinFd = -1;   // write end of the child's standard input
  int stdoutFd = -1;  // read end of the child's standard output
  int stderrFd = -1;  // read end of the child's standard error
};

struct ProcessResult {
  int exitCode = -1;  // exit status, 128 + signal number when killed, -1 when it overran
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Starts the program with pipes on fds 0, 1 and 2 in a new process group. On failure the
// returned pid is -1 and `error` (when given) says why.
Child startProcess(const ProcessSpec& launch, std::string* error = nullptr);

// Closes the child's standard input, reads both outputs to their end and waits for the exit,
// all within `limit`; on overrun kills the process group and reports timedOut.
ProcessResult finishProcess(Child& child, std::chrono::milliseconds limit);

// Runs a program to its end within `limit`.
ProcessResult runProcess(const ProcessSpec& launch, std::chrono::milliseconds limit);

// Waits at most `limit` for the child to exit; its exit status (as in ProcessResult) or nullopt.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit);

// SIGKILLs the process group of `pid` and reaps `pid`.
void killProcessGroup(pid_t pid);

// The processes whose parent is `parent` now, whose command line contains `name` ("" any).
std::vector<pid_t> childProcesses(pid_t parent, const std::string& name = "");

// Waits at most `limit` for a process that need not be our child to be gone (ended, reaped or
// not); true when it is.
bool waitUntilGone(pid_t pid, std::chrono::milliseconds limit);

// Closes a parent-side fd and sets it to -1.
void closeFd(int& fd);

// The current environment as "NAME=value" entries.
std::vector<std::string> currentEnvironment();

// Finds an executable on PATH ("" when absent); a name with a '/' is returned as it is.
std::string findExecutable(const std::string& name);

}  // namespace testsupport
