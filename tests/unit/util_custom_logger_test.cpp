// The diagnostic channels: the file log's line format, creation mode and truncation, the
// standard-error format, message composition, and silence when the file cannot be created.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "client/Error.h"
#include "util/customlogger.h"

namespace {

namespace fs = std::filesystem;

// Returns the whole file as text. A file that cannot be opened gives "" as well, so an empty
// result does not tell a missing file from an empty one.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A private directory for one test, removed with its contents when the test ends, also after a
// failed ASSERT.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/ferrox-logger-XXXXXX";
    // mkdtemp replaces the XXXXXX in tmpl in place, which is why tmpl is a writable array and not
    // a literal pointer. On failure the path stays empty.
    path_ = mkdtemp(tmpl) ? tmpl : "";
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken away write permission, and without it remove_all could not delete the
    // entries. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs `body` in a child process with `dir` as its working directory; returns its exit code.
int inChild(const std::string& dir, const std::function<int()>& body) {
  // The fork gives the body its own working directory and its own static state; the test process
  // keeps its own.
  pid_t pid = fork();
  if (pid == 0) {
    // 100 reports a failed chdir, so bodies should use other codes.
    int code = chdir(dir.c_str()) == 0 ? body() : 100;
    // _exit skips exit handlers and static destructors, which belong to the test process the child
    // was copied from.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and yields -1, which no body can return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UtilCustomLogger, FileLineHasPrefixAndSourceLocation) {
  TempDir dir;
  std::unique_ptr<util::logger> log(util::createLogger(dir.file("mylogger.log")));
  EXPECT_EQ(log->filename, dir.file("mylogger.log"));
  EXPECT_EQ(log->Logger.Prefix(), "My app Name ");
  // The expected text is built from this number, so the four logging calls must stay on the four
  // lines right below: line, line + 1, line + 2 and line + 3.
  const int line = __LINE__ + 1;
  log->Println("[INFO] inside do http");
  log->Printf("[INFO] status -%s", std::string("200 OK"));
  log->Println("ends with a break\n");  // print line adds one break, the logger none
  log->Printf("formatted with a break %d\n", 7);
  const std::string f = "My app Name util_custom_logger_test.cpp:";
  EXPECT_EQ(readAll(dir.file("mylogger.log")),
            f + std::to_string(line) + ": [INFO] inside do http\n" + f + std::to_string(line + 1) +
                ": [INFO] status -200 OK\n" + f + std::to_string(line + 2) +
                ": ends with a break\n\n" + f + std::to_string(line + 3) +
                ": formatted with a break 7\n");
}

TEST(UtilCustomLogger, FileIsCreatedOwnerOnly) {
  TempDir dir;
  // With an empty umask the mode on disk is exactly the one requested at creation; a usual umask
  // of 022 would turn a careless 0666 into 0644 but hide 0700-style differences less clearly. The
  // umask belongs to the whole process, so it is put back at once.
  mode_t old = umask(0);
  delete util::createLogger(dir.file("mylogger.log"));
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(dir.file("mylogger.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(UtilCustomLogger, SecondProcessEmptiesTheFile) {
  TempDir dir;
  // The name is relative, so the file lands in the child's working directory. Running each step in
  // its own process makes the second createLogger a real second start.
  auto write = [] {
    util::createLogger("mylogger.log")->Println("[INFO] first process");
    return 0;
  };
  ASSERT_EQ(inChild(dir.path(), write), 0);
  EXPECT_NE(readAll(dir.file("mylogger.log")).find("[INFO] first process"), std::string::npos);
  ASSERT_EQ(inChild(dir.path(), [] { return util::createLogger("mylogger.log") ? 0 : 1; }), 0);
  EXPECT_EQ(readAll(dir.file("mylogger.log")), "");
}

TEST(UtilCustomLogger, UnwritableDirectoryIsSilent) {
  TempDir dir;
  // Read and execute for all, write for none (0555): the directory can be entered, but no file can
  // be created in it.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  int code = inChild(dir.path(), [] {
    // Root may write anywhere: become an ordinary user first.
    if (geteuid() == 0) {
      passwd* nobody = getpwnam("nobody");
      // The group has to change first: after setuid the process no longer has the right to call
      // setgid. 50 reports that the switch failed, 51 below that a file was opened after all.
      if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return 50;
    }
    util::logger* log = util::createLogger("mylogger.log");
    // A negative descriptor marks a logger without a file. The two prints that follow must then
    // return quietly instead of crashing.
    if (log->Logger.Fd() >= 0) return 51;
    log->Println("[INFO] goes nowhere");
    log->Printf("[INFO] %s", std::string("nor this"));
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(dir.file("mylogger.log")));
}

TEST(UtilCustomLogger, StandardErrorLineHasLocalDateAndTime) {
  TempDir dir;
  int fd = open(dir.file("stderr.txt").c_str(), O_RDWR | O_CREAT, 0600);
  util::LineLogger log(fd, "", util::LineLogger::Stamp::LocalDateTime);
  log.Println("[INFO] TOKEN");
  log.Printf("[WARN] You probably weren't expecting %s to be an invalid field\n",
             std::string("acl_name"));
  close(fd);
  // The whole file must match: date, time and message of the Println line, then the same for the
  // Printf line. Printf's text brings its own line break, and a second one would break the match.
  EXPECT_TRUE(std::regex_match(
      readAll(dir.file("stderr.txt")),
      std::regex(R"((\d{4}/(0[1-9]|1[0-2])/[0-3]\d ([01]\d|2[0-3]):[0-5]\d:[0-5]\d )"
                 R"(\[INFO\] TOKEN\n)"
                 R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )"
                 R"(\[WARN\] You probably weren't expecting acl_name to be an invalid field\n))")))
      << readAll(dir.file("stderr.txt"));
}

TEST(UtilCustomLogger, MessagesAreComposedFromOperands) {
  client::Error err{"dial tcp: connection refused"};
  EXPECT_EQ(util::printlnText("HTTP Response -", std::string("{\"a\":1}")),
            "HTTP Response - {\"a\":1}\n");
  // Println puts a space between operands even after a line break, hence "\n dial".
  EXPECT_EQ(util::printlnText("The HTTP request failed with error \n", err),
            "The HTTP request failed with error \n dial tcp: connection refused\n");
  EXPECT_EQ(util::printlnText("a", int64_t{-3}, 7), "a -3 7\n");
  EXPECT_EQ(util::printfText("The HTTP request failed with error %s\n", err),
            "The HTTP request failed with error dial tcp: connection refused\n");
  // %v takes the error's text as %s does, %% gives one percent sign, and printfText adds no line
  // break of its own.
  EXPECT_EQ(util::printfText("%s=%d (%v) 100%%", std::string("port"), 80, err),
            "port=80 (dial tcp: connection refused) 100%");
}

TEST(UtilCustomLogger, OneInstanceForConcurrentFirstCallers) {
  std::set<util::logger*> seen;
  std::mutex mu;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // The call is made outside the lock so that the eight threads really race for the first
      // instance; mu guards just the set.
      util::logger* l = &util::GetLoggerInstance();
      std::lock_guard<std::mutex> lock(mu);
      seen.insert(l);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ((*seen.begin())->filename, "mylogger.log");
}

// Lines of concurrent writers never mix.
TEST(UtilCustomLogger, ConcurrentLinesStayWhole) {
  TempDir dir;
  std::unique_ptr<util::logger> log(util::createLogger(dir.file("mylogger.log")));
  std::vector<std::thread> threads;
  // Long lines make a write that is split or interleaved likely to show up.
  const std::string payload(3000, 'x');
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) log->Println("[INFO] writer", t, payload);
    });
  }
  for (auto& th : threads) th.join();
  std::stringstream in(readAll(dir.file("mylogger.log")));
  int lines = 0;
  std::regex whole(
      R"(My app Name util_custom_logger_test\.cpp:\d+: \[INFO\] writer [0-7] x{3000})");
  // A fragment of another writer's line would fail the match, and a lost line would fail the
  // count: 8 threads * 50 lines = 400.
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 80);
  }
  EXPECT_EQ(lines, 400);
}

// Two processes in one working directory at the same time (Terraform runs one plugin process
// per provider configuration): the later one empties the file, and from then on the lines of
// both stay whole; none is written over or left behind a gap.
TEST(UtilCustomLogger, TwoProcessesLoggingAtOnceKeepEveryLineWhole) {
  TempDir dir;
  // Two pipes pass the turn: process 1 writes 100 lines and signals, process 2 empties the file,
  // writes 20 and signals back, then process 1 writes 10 more. They are made before the forks so
  // that both children inherit them.
  int toSecond[2], toFirst[2];
  ASSERT_EQ(pipe(toSecond), 0);
  ASSERT_EQ(pipe(toFirst), 0);
  const std::string a(500, 'a'), b(500, 'b');
  int code1 = -1;
  // inChild blocks until its child ends, so the first one runs in a thread; otherwise the second
  // process would never start and the first would wait for its turn for ever.
  std::thread first([&] {
    code1 = inChild(dir.path(), [&] {
      util::logger* log = util::createLogger("mylogger.log");
      for (int i = 0; i < 100; ++i) log->Println("[INFO] process 1", a);
      char c = 0;
      if (write(toSecond[1], "x", 1) != 1 || read(toFirst[0], &c, 1) != 1) return 60;
      // These lines go through a descriptor opened before the truncation. Written at the old
      // offset they would leave a gap of zero bytes, which the pattern below rejects.
      for (int i = 0; i < 10; ++i) log->Println("[INFO] process 1", a);  // after the other
      return 0;
    });
  });
  int code2 = inChild(dir.path(), [&] {
    char c = 0;
    if (read(toSecond[0], &c, 1) != 1) return 61;
    util::logger* log = util::createLogger("mylogger.log");  // empties the file
    for (int i = 0; i < 20; ++i) log->Println("[INFO] process 2", b);
    return write(toFirst[1], "x", 1) == 1 ? 0 : 62;
  });
  first.join();
  ASSERT_EQ(code1, 0);
  ASSERT_EQ(code2, 0);
  std::regex whole(
      R"(My app Name util_custom_logger_test\.cpp:\d+: \[INFO\] process (1 a{500}|2 b{500}))");
  std::stringstream in(readAll(dir.file("mylogger.log")));
  // Indexed by process number; element 0 stays unused.
  int lines[3] = {0, 0, 0};
  for (std::string line; std::getline(in, line);) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 120);
    ++lines[line.find("process 2") != std::string::npos ? 2 : 1];
  }
  EXPECT_EQ(lines[2], 20);
  EXPECT_EQ(lines[1], 10);  // the first process's lines from before the truncation are gone
}

}  // namespace
