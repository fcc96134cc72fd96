#include "sdk/Schema.h"

#include <cstdlib>

namespace sdk {

std::optional<std::string> envDefaultValue(const Schema& s) {
  if (s.envDefault.empty()) return std::nullopt;
  const char* v = std::getenv(s.envDefault.c_str());
  if (v == nullptr || *v == '\0') return std::nullopt;  // set to "" counts as unset
  return std::string(v);
}

}  // namespace sdk
