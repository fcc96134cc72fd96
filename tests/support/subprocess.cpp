/*
 * Starts programs with pipes on their standard streams, collects their output within a time limit
 * and clears away their process groups. startProcess() prepares the arguments and pipes, forks,
 * and returns a Child holding the parent's pipe ends. finishProcess() then drains the outputs,
 * reaps the process and resets the Child; runProcess() joins the two steps. The /proc helpers
 * serve childProcesses() and waitUntilGone(), which can look at processes that are not children of
 * the caller.
 */
#include "support/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// A process killed by SIGKILL (9) gives 128 + 9 = 137, as in a shell.
int statusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool isExecutable(const std::string& path) {
  struct stat st {};
  // Directories usually carry the execute bit too, hence the test for a regular file.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string findExecutable(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // An empty entry stands for the current directory. The <= lets a trailing colon count as one:
  // "/bin:" tries "/bin/NAME", then "./NAME".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate =
        (end > start ? dirs.substr(start, end - start) : std::string(1, '.')) + "/" + name;
    if (isExecutable(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

namespace {

// A file of /proc; "" when the process is gone (a read may fail while it ends).
std::string procFile(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  ssize_t got;
  while ((got = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
  ::close(fd);
  // A read that failed midway drops the partial text, so callers never parse half a file.
  return got < 0 ? std::string() : out;
}

// The state letter and the parent of a process, from /proc/PID/stat; state 0 when it is gone.
std::pair<char, pid_t> processStat(pid_t pid) {
  std::string text = procFile("/proc/" + std::to_string(pid) + "/stat");
  size_t close = text.rfind(')');  // the command name may hold blanks and parentheses
  if (close == std::string::npos) return {0, 0};
  // For "42 (a) b) S 1 ..." the text after the last parenthesis is " S 1 ...", which gives state S
  // and parent 1.
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  pid_t ppid = 0;
  rest >> state >> ppid;
  return {state, ppid};
}

}  // namespace

std::vector<pid_t> childProcesses(pid_t parent, const std::string& name) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string file = entry.path().filename().string();
    // Skips the entries that are not processes, which also keeps stol from throwing on them.
    if (file.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::stol(file));
    auto [state, ppid] = processStat(pid);
    if (state == 0 || ppid != parent) continue;
    // Arguments in cmdline are separated by NUL bytes, so a name with a blank does not match
    // across two arguments. A zombie has an empty cmdline and matches only "".
    if (procFile(entry.path() / "cmdline").find(name) != std::string::npos) out.push_back(pid);
  }
  return out;
}

bool waitUntilGone(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    char state = processStat(pid).first;
    // Z is a process that has ended but is not yet reaped by its parent; it runs no more code, so
    // it counts as gone.
    if (state == 0 || state == 'Z' || state == 'X') return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

Child startProcess(const ProcessSpec& launch, std::string* error) {
  Child child;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return Child{};
  };
  if (launch.argv.empty()) return fail("no program given");
  // The lookup uses the caller's PATH, not the one in launch.env. A relative path is resolved by
  // execve after the chdir, so it counts from launch.cwd.
  std::string program = findExecutable(launch.argv[0]);
  if (program.empty()) return fail(launch.argv[0] + ": not found on PATH");

  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  std::vector<char*> argv;
  for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : launch.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // Close-on-exec keeps these ends out of other programs started meanwhile, where a stray copy
  // would delay end of file. The dup2 copies on 0, 1 and 2 do not carry the flag.
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]);
    return fail(std::strerror(errno));
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
    return fail(std::strerror(errno));
  }

  pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    return fail(std::strerror(errno));
  }
  // The child leads its own group so that one kill reaches whatever it starts. Ignored signals
  // stay ignored across exec, hence the resets to default.
  if (pid == 0) {
    ::setpgid(0, 0);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // A bad directory shows up as exit code 126 and a failed exec as 127; startProcess() itself
    // has still succeeded.
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also from the parent, so a kill right after start reaches the group
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  child.pid = pid;
  child.stdinFd = in[1];
  child.stdoutFd = out[0];
  child.stderrFd = err[0];
  return child;
}

void killProcessGroup(pid_t pid) {
  // With 0 kill would hit the caller's own group, and with -1 every process it may signal.
  if (pid <= 0) return;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return statusToCode(status);
    // An error such as a child already reaped gives nullopt, just as an overrun does.
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ProcessResult finishProcess(Child& child, std::chrono::milliseconds limit) {
  ProcessResult result;
  // Closed first, so that a program reading its input to the end can finish.
  closeFd(child.stdinFd);
  auto deadline = Clock::now() + limit;
  std::optional<int> exitCode;
  std::optional<Clock::time_point> drainUntil;  // after the exit, a short grace for the pipes
  char buf[65536];
  while (child.stdoutFd >= 0 || child.stderrFd >= 0) {
    auto now = Clock::now();
    if (now >= deadline || (drainUntil && now >= *drainUntil)) break;
    // Rebuilt each round from the ends still open. Polling both together keeps the child from
    // stalling on one full pipe, and the 50 ms bound lets the exit and the deadline be checked
    // while no output comes.
    pollfd fds[2];
    int n = 0;
    for (int fd : {child.stdoutFd, child.stderrFd})
      if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
    int r = ::poll(fds, n, 50);
    if (r < 0 && errno != EINTR) break;
    for (int i = 0; i < n && r > 0; ++i) {
      // A pipe whose writers are all gone may report only POLLHUP; the read then returns 0 and the
      // end is closed.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      bool isOut = fds[i].fd == child.stdoutFd;
      if (got > 0) {
        (isOut ? result.out : result.err).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeFd(isOut ? child.stdoutFd : child.stderrFd);
      }
    }
    if (!exitCode) {
      int status = 0;
      if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
        exitCode = statusToCode(status);
        // A process the program left behind may still hold the pipes open. This stops the wait 2 s
        // after the exit and not at the full limit.
        drainUntil = Clock::now() + std::chrono::seconds(2);
      }
    }
  }
  closeFd(child.stdoutFd);
  closeFd(child.stderrFd);
  // The program may close its outputs and run on. With a limit of 5 s and outputs closed after 3
  // s, 2 s remain; with none left, it is still checked once.
  if (!exitCode) {
    auto now = Clock::now();
    auto left = deadline > now
                    ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                    : std::chrono::milliseconds(0);
    exitCode = waitForExit(child.pid, left);
  }
  if (!exitCode) {
    killProcessGroup(child.pid);
    result.timedOut = true;
    result.exitCode = -1;
  } else {
    ::kill(-child.pid, SIGKILL);  // nothing of the run may outlive it
    result.exitCode = *exitCode;
  }
  // The pid has been reaped and may be reused, so the Child must no longer name it.
  child.pid = -1;
  return result;
}

ProcessResult runProcess(const ProcessSpec& launch, std::chrono::milliseconds limit) {
  std::string error;
  Child child = startProcess(launch, &error);
  if (child.pid < 0) {
    ProcessResult r;
    // A program that could not be started reports 127, like a failed exec, with the reason in err.
    r.exitCode = 127;
    r.err = error;
    return r;
  }
  return finishProcess(child, limit);
}

}  // namespace testsupport
