#include "client/CpuTurn.h"

#include <sched.h>

#include <condition_variable>
#include <mutex>

namespace client {
namespace {

int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

// The turns left; waiters are woken one at a time, in no particular order.
struct Turns {
  std::mutex mu;
  std::condition_variable freed;
  int left = CpuTurnCount();
};

Turns& turns() {
  static Turns* t = new Turns;  // never destroyed: exchanges may end while the process exits
  return *t;
}

}  // namespace

int CpuTurnCount() {
  static const int count = usableCpus();
  return count;
}

void CpuTurn::acquire() {
  if (held_) return;
  Turns& t = turns();
  std::unique_lock<std::mutex> lock(t.mu);
  t.freed.wait(lock, [&] { return t.left > 0; });
  --t.left;
  held_ = true;
}

void CpuTurn::release() {
  if (!held_) return;
  Turns& t = turns();
  {
    std::lock_guard<std::mutex> lock(t.mu);
    ++t.left;
  }
  t.freed.notify_one();
  held_ = false;
}

}  // namespace client
