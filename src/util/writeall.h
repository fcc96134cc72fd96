// Writing a whole text to a file descriptor, for the plugin's own streams and the logs.
// Safe on any thread; whole-line atomicity is the caller's affair (a lock around the call).
#pragma once

#include <string_view>

namespace util {

// Writes all of `text` to `fd`, retrying after interruptions and short writes. Returns false
// when `fd` is negative or a write fails (what was written stays written).
bool writeAll(int fd, std::string_view text);

}  // namespace util
