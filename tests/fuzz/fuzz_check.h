// What every fuzz target shares: the libFuzzer entry point's signature and a check that stops
// the run with a message when a property of the decoded value does not hold (libFuzzer, or the
// replay driver, then reports the input as a fault).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzcheck {

// The input as text.
inline std::string_view bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzzcheck

#define FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::fuzzcheck::fail(#cond, __FILE__, __LINE__))
