#include "util/customlogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "util/writeall.h"

namespace util {
namespace {

std::string baseName(const char* path) {
  std::string_view p(path);
  size_t slash = p.find_last_of('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

}  // namespace

std::string formatText(std::string_view format, const std::string* operands, size_t count) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    char verb = format[++i];
    if (verb == '%') {
      out += '%';
    } else if (next < count) {
      out += operands[next++];
    } else {
      out += "%!";
      out += verb;
      out += "(MISSING)";
    }
  }
  return out;
}

LineLogger::LineLogger(int fd, std::string prefix, Stamp stamp)
    : fd_(fd), prefix_(std::move(prefix)), stamp_(stamp) {}

void LineLogger::Output(const std::source_location& where, std::string_view message) {
  std::string line = prefix_;
  if (stamp_ == Stamp::SourceLocation) {
    line += baseName(where.file_name());
    line += ':';
    line += std::to_string(where.line());
    line += ": ";
  } else {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
    line += stamp;
  }
  line += message;
  if (message.empty() || message.back() != '\n') line += '\n';
  std::lock_guard<std::mutex> lock(mu_);
  writeAll(fd_, line);  // a failed write is ignored
}

logger::logger(std::string name, int fd)
    : filename(std::move(name)), Logger(fd, "My app Name ", LineLogger::Stamp::SourceLocation) {}

logger* createLogger(const std::string& filename) {
  // Readable and writable by the owner only: the file traces every request. Appending, so
  // that two plugin processes in one directory (two provider configurations) never write over
  // each other's lines.
  // A symbolic link is never followed (it could name any file of the user's), nor is anything
  // but a regular file written; an existing file is set to the same mode as a new one.
  int fd = ::open(filename.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                  0600);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0)) {
    ::close(fd);
    fd = -1;
  }
  return new logger(filename, fd);
}

logger& GetLoggerInstance() {
  static logger* instance = createLogger("mylogger.log");  // thread-safe, runs once
  return *instance;
}

LineLogger& StderrLog() {
  static LineLogger log(2, "", LineLogger::Stamp::LocalDateTime);
  return log;
}

void WriteStdout(std::string_view text) {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  writeAll(1, text);
}

}  // namespace util
