// CPU turns of the exchanges: never more held at once than the process may use CPUs, every
// waiter gets one once a turn is given up, and taking or giving up twice changes nothing.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/CpuTurn.h"

namespace {

using client::CpuTurn;
using client::CpuTurnCount;

TEST(ClientCpuTurn, CountIsTheUsableCpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(CpuTurnCount(), CPU_COUNT(&set));
}

TEST(ClientCpuTurn, NoMoreHeldAtOnceThanTurnsAndEveryWaiterGetsOne) {
  const int threads = CpuTurnCount() * 4 + 3;
  std::atomic<int> holding{0}, most{0}, done{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      CpuTurn turn;
      for (int round = 0; round < 50; ++round) {
        turn.acquire();
        turn.acquire();  // held already: no second turn
        int now = ++holding;
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::yield();
        --holding;
        turn.release();
        turn.release();  // given up already: nothing
      }
      turn.acquire();  // the destructor gives a held turn up
      ++done;
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(done, threads);
  EXPECT_GE(most, 1);
  EXPECT_LE(most, CpuTurnCount());
}

}  // namespace
