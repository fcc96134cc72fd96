/*
 * Loops over write(2), dropping the written part each round, until the text is empty or a write
 * fails.
 */
#include "util/writeall.h"

#include <unistd.h>

#include <cerrno>

namespace util {

bool writeAll(int fd, std::string_view text) {
  if (fd < 0) return false;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace util
