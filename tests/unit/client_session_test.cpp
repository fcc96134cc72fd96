// The shared device session: a rejected Authorization value is renewed by one login for every
// operation that saw it rejected, on however many threads; a failed login is not repeated.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/Session.h"

namespace {

using client::Session;

TEST(ClientSession, OperationsInFlightShareOneLogin) {
  std::atomic<int> logins{0};
  std::atomic<bool> release{false};
  Session s("Q42 old", [&]() -> std::optional<std::string> {
    ++logins;
    while (!release) std::this_thread::yield();  // every other caller arrives meanwhile
    return "Q42 new";
  });
  std::vector<std::thread> threads;
  std::vector<std::optional<std::string>> got(16);
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = s.renew("Q42 old"); });
  }
  while (logins == 0) std::this_thread::yield();
  release = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(s.renewals(), 1);
  for (const auto& g : got) EXPECT_EQ(g, "Q42 new");
  EXPECT_EQ(s.authorization(), "Q42 new");
  // A request sent with the old value after the renewal only picks up the new one.
  EXPECT_EQ(s.renew("Q42 old"), "Q42 new");
  EXPECT_EQ(logins, 1);
  // The new value rejected in turn: one more login.
  EXPECT_EQ(s.renew("Q42 new"), "Q42 new");
  EXPECT_EQ(logins, 2);
}

TEST(ClientSession, AFailedLoginIsNotRepeated) {
  int logins = 0;
  Session s("Q42 old", [&]() -> std::optional<std::string> {
    ++logins;
    return std::nullopt;
  });
  EXPECT_EQ(s.renew("Q42 old"), std::nullopt);
  EXPECT_EQ(s.renew("Q42 old"), std::nullopt);
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(s.authorization(), "Q42 old");
}

TEST(ClientSession, WithoutALoginNothingIsRenewed) {
  Session s("Q42 fixed", nullptr);
  EXPECT_EQ(s.renew("Q42 fixed"), std::nullopt);
  EXPECT_EQ(s.authorization(), "Q42 fixed");
}

}  // namespace
