/*
 * Keeps one process-wide count under a mutex: CallScope raises it on construction and lowers it on
 * destruction, and WaitForNoCalls sleeps until it is zero or the deadline passes.
 */
#include "tfplugin/Calls.h"

#include <condition_variable>
#include <mutex>

namespace tfplugin {
namespace {

struct Calls {
  std::mutex mu;
  std::condition_variable none;
  int count = 0;
};

// Never destroyed: a call may still end while the process exits.
Calls& calls() {
  static Calls& all = *new Calls;
  return all;
}

}  // namespace

CallScope::CallScope() {
  std::lock_guard<std::mutex> lock(calls().mu);
  ++calls().count;
}

CallScope::~CallScope() {
  std::lock_guard<std::mutex> lock(calls().mu);
  // Only the drop to zero can satisfy a waiter's predicate, so other decrements wake nobody.
  if (--calls().count == 0) calls().none.notify_all();
}

bool WaitForNoCalls(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(calls().mu);
  return calls().none.wait_until(lock, deadline, [] { return calls().count == 0; });
}

}  // namespace tfplugin
