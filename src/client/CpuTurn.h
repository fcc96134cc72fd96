// CpuTurn: the exchanges of the process compute on at most as many threads at once as the
// process may use CPUs; an exchange waiting for the network gives its turn up. Each resource
// operation runs on a thread of its own, so an apply with -parallelism=50 has fifty exchanges
// under way: without turns, all fifty are runnable together whenever replies arrive, and a
// device web server on the same host (a test or a device model) gets too little CPU to accept
// connections in time. Its listen queue then overflows, and each dropped connection attempt
// costs a 1 s retransmit. With turns, the waiting exchanges sleep, as the lightweight threads
// of a runtime that runs them on one thread per CPU do. Nothing waits longer than a turn of
// computing (a handshake's or a reply's), and an exchange holds no turn while it waits.
#pragma once

namespace client {

// One exchange's turn; used on the exchange's thread only.
class CpuTurn {
 public:
  CpuTurn() = default;
  ~CpuTurn() { release(); }
  CpuTurn(const CpuTurn&) = delete;
  CpuTurn& operator=(const CpuTurn&) = delete;

  // Waits for a turn (nothing when this exchange holds one already).
  void acquire();
  // Gives the turn up before a wait (nothing when it holds none).
  void release();

 private:
  bool held_ = false;
};

// How many exchanges may compute at once: the CPUs this process may run on, at least one.
int CpuTurnCount();

}  // namespace client
