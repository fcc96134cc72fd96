// The Provider calls being served now, counted so that a drain (SIGTERM, the host gone) can wait
// for the ones in flight to end before the server stops. Process-wide; thread-safe.
#pragma once

#include <chrono>

namespace tfplugin {

// One call being served, for the lifetime of the object.
class CallScope {
 public:
  CallScope();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// Waits until no call is being served, at most until `deadline`; true when none is.
bool WaitForNoCalls(std::chrono::steady_clock::time_point deadline);

}  // namespace tfplugin
