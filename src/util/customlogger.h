// The three diagnostic channels of the provider:
//  - the file log: the process-wide `logger` writing "My app Name file.cpp:12: msg" lines to
//    mylogger.log in the working directory (created on first use, truncated, mode 0600);
//  - the standard-error log: "2006/01/02 15:04:05 msg" lines on file descriptor 2;
//  - standard output: plain prints on file descriptor 1.
// Messages are composed as print line ("a b c\n") or formatted print ("%s %v %d").
// Operands: strings unchanged, integers in decimal, and any other type through an
// argument-dependent `toText(const T&)` (errors give their message, wire records their
// plain rendering).
// Thread safety: every function may be called from any thread; each line logger writes
// whole lines under its own lock, and each print on standard output is one write.
#pragma once

#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

namespace util {

template <class T>
std::string operandText(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(v);
  } else {
    return toText(v);  // found by argument-dependent lookup
  }
}

// "a b c\n": operands separated by single blanks, then a line break.
template <class... A>
std::string printlnText(const A&... operands) {
  std::string out;
  bool first = true;
  ((out += (first ? "" : " "), out += operandText(operands), first = false), ...);
  out += '\n';
  return out;
}

// Replaces %s, %v and %d in order by the operands' texts; "%%" is a literal percent sign.
std::string formatText(std::string_view format, const std::string* operands, size_t count);

template <class... A>
std::string printfText(std::string_view format, const A&... operands) {
  const std::string texts[] = {std::string(), operandText(operands)...};
  return formatText(format, texts + 1, sizeof...(A));
}

// The first operand of a logging call; it captures where the call stands in the source.
struct Located {
  std::string_view text;
  std::source_location where;
  Located(const char* t, std::source_location w = std::source_location::current())
      : text(t), where(w) {}
  Located(const std::string& t, std::source_location w = std::source_location::current())
      : text(t), where(w) {}
  Located(std::string_view t, std::source_location w = std::source_location::current())
      : text(t), where(w) {}
};

// A line logger on one file descriptor: prefix, then either "file:line: " of the call or the
// local date and time, then the message, then a line break unless the message has one.
class LineLogger {
 public:
  enum class Stamp { SourceLocation, LocalDateTime };
  LineLogger(int fd, std::string prefix, Stamp stamp);
  LineLogger(const LineLogger&) = delete;
  LineLogger& operator=(const LineLogger&) = delete;

  template <class... A>
  void Println(Located first, const A&... rest) {
    Output(first.where, printlnText(first.text, rest...));
  }
  template <class... A>
  void Printf(Located format, const A&... operands) {
    Output(format.where, printfText(format.text, operands...));
  }
  // Writes one composed message as one line; a failed or short write is ignored.
  void Output(const std::source_location& where, std::string_view message);

  std::string Prefix() const { return prefix_; }
  int Fd() const { return fd_; }

 private:
  std::mutex mu_;
  int fd_;
  std::string prefix_;
  Stamp stamp_;
};

// The file log.
struct logger {
  std::string filename;
  LineLogger Logger;

  logger(std::string name, int fd);
  template <class... A>
  void Println(Located first, const A&... rest) {
    Logger.Println(first, rest...);
  }
  template <class... A>
  void Printf(Located format, const A&... operands) {
    Logger.Printf(format, operands...);
  }
};

// Opens (creates, truncates) `filename` in the working directory; when that fails the logger
// still exists and its lines go nowhere.
logger* createLogger(const std::string& filename);

// The process-wide file log, created on the first call (once, whichever thread comes first).
logger& GetLoggerInstance();

// The process-wide standard-error log.
LineLogger& StderrLog();

// Standard output: each call is one write of the composed text, with nothing added.
void WriteStdout(std::string_view text);
template <class T>
void Print(const T& value) {
  WriteStdout(operandText(value));
}
template <class... A>
void Println(const A&... operands) {
  WriteStdout(printlnText(operands...));
}
template <class... A>
void Printf(std::string_view format, const A&... operands) {
  WriteStdout(printfText(format, operands...));
}

}  // namespace util
