// An error as a value: the message text that the diagnostic lines print for %s and %v.
#pragma once

#include <string>

namespace client {

struct Error {
  std::string message;
};

inline std::string toText(const Error& e) { return e.message; }

}  // namespace client
