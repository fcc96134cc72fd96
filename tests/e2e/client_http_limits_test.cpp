// The bounds of one exchange against the simulator over HTTPS: its deadline (a reply sent a
// byte at a time is cut off there, and the request counts as sent), a reply that inflates past
// the body limit, and a process that has no file descriptor left. Each case runs in a child
// process, so that its limits and lines stay there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "client/Http.h"
#include "support/channels.h"
#include "support/simulator.h"

namespace {

// Under a sanitizer the runtime opens its report file when the process ends; with every
// descriptor used up that fails and the run counts as failed, so the descriptor case is left
// to the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

using testsupport::Simulator;

const char* const kPath = "/devcfg/v3/slb/server";

// 0: the exchange failed as `expected` says; 1: it did not fail; 2: another failure.
int expectFailure(const Simulator& sim, const std::string& expected, bool sent) {
  client::HttpResult r =
      client::DoHttp("GET", "https://" + sim.address() + kPath, std::nullopt,
                     {{"Authorization", "Q42 " + testsupport::SimulatorOptions{}.signature}});
  if (!r.err) return 1;
  std::printf("%s\n", r.err->message.c_str());
  return r.err->message.find(expected) != std::string::npos && r.sent == sent ? 0 : 2;
}

TEST(ClientHttpLimitsE2E, DeadlineBodyLimitAndDescriptors) {
  Simulator sim;
  const std::string ca = sim.caFile();
  struct Case {
    const char* what;
    nlohmann::json fault;
    std::string expected;
    bool sent;
    bool noDescriptors = false;
    // The deadline: short where it is what the case shows, ample where a busy machine could
    // otherwise reach it before the limit under test (64 MiB take a while to inflate).
    long seconds = 30;
  };
  const Case cases[] = {
      {"a reply a byte every 300 ms, past a 2 s deadline",
       {{"method", "GET"}, {"path", kPath}, {"mode", "trickle"}, {"arg", 300}},
       "the exchange ran past its deadline of 2 s",
       true,
       false,
       2},
      {"a gzip reply that inflates past 64 MiB",
       {{"method", "GET"}, {"path", kPath}, {"mode", "gzipbomb"}},
       "reply body exceeds the limit of 67108864 bytes once decompressed",
       true},
      {"a reply body larger than 64 MiB",
       {{"method", "GET"}, {"path", kPath}, {"mode", "oversized"}},
       "reply body exceeds the limit of 67108864 bytes",
       true},
      {"no file descriptor left", nullptr, "no file descriptor left for the connection", false,
       true},
  };
  for (const Case& c : cases) {
    if (c.noDescriptors && kSanitized) continue;
    SCOPED_TRACE(c.what);
    sim.clearFaults();
    if (!c.fault.is_null()) sim.addFault(c.fault);
    testsupport::Channels got = testsupport::captureChannels([&] {
      setenv("SSL_CERT_FILE", ca.c_str(), 1);
      client::SetExchangeLimits(
          {.connectSeconds = c.seconds, .idleSeconds = c.seconds, .totalSeconds = c.seconds});
      if (c.noDescriptors) {
        // Load the trust store first, then use up every descriptor the limit allows.
        expectFailure(sim, "", false);
        rlimit lim{64, 64};
        setrlimit(RLIMIT_NOFILE, &lim);
        while (open("/dev/null", O_RDONLY) >= 0) {
        }
      }
      return expectFailure(sim, c.expected, c.sent);
    });
    EXPECT_EQ(got.exitCode, 0) << got.all();
  }
}

}  // namespace
