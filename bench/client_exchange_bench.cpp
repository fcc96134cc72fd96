// The device exchange alone (a summary figure, scripts/bench): DoHttp's POST and read-back GET in
// this process against the bare OpenSSL client's same two exchanges, against the same simulator
// in each of its modes. The two take turns in rounds, so that a drift of the machine's speed
// weighs on both alike.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "client/Endpoint.h"
#include "client/Http.h"
#include "measure.h"
#include "support/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

void Summary_Exchange(benchmark::State& state, const std::string& mode) {
  constexpr int kRounds = 10, kPairs = 20;
  testsupport::SimulatorOptions options;
  options.serverMode = mode;
  testsupport::Simulator sim(options);
  const size_t colon = sim.address().rfind(':');
  bench::BareClient bare(sim.address().substr(0, colon), std::stoi(sim.address().substr(colon + 1)),
                         sim.caFile());
  const std::string auth = "Q42 " + options.signature;
  const client::Headers headers = client::standardHeaders(auth);
  const std::string base = "https://" + sim.address() + "/devcfg/v3/slb/server";
  setenv("SSL_CERT_FILE", sim.caFile().c_str(), 1);
  for (auto _ : state) {
    double wall[2] = {0, 0}, cpu[2] = {0, 0};  // DoHttp, bare client
    int made = 0;
    // One POST and its read-back GET by DoHttp (`bare` false) or the bare client; false when
    // one was not answered 200.
    auto pair = [&](bool byBare) {
      const std::string name = (byBare ? "b" : "d") + std::to_string(made++);
      const std::string doc = R"({"server":{"name":")" + name + R"(","host":"10.0.0.1"}})";
      double cpu0 = bench::ownThreadCpuSeconds();
      auto start = Clock::now();
      bool ok;
      if (byBare) {
        ok = bare.exchange("POST", "/devcfg/v3/slb/server", doc, auth) == 200 &&
             bare.exchange("GET", "/devcfg/v3/slb/server/" + name, "", auth) == 200;
      } else {
        client::HttpResult posted = client::DoHttp("POST", base, doc, headers);
        client::HttpResult read = client::DoHttp("GET", base + "/" + name, std::nullopt, headers);
        ok = posted.reply && posted.reply->code == 200 && read.reply && read.reply->code == 200;
      }
      wall[byBare] += std::chrono::duration<double>(Clock::now() - start).count();
      cpu[byBare] += bench::ownThreadCpuSeconds() - cpu0;
      return ok;
    };
    for (int round = 0; round < kRounds; ++round) {
      for (bool byBare : {round % 2 == 1, round % 2 == 0}) {
        for (int i = 0; i < kPairs; ++i) {
          if (!pair(byBare)) {
            state.SkipWithError(byBare ? "a bare exchange failed" : "a DoHttp exchange failed");
            unsetenv("SSL_CERT_FILE");
            return;
          }
        }
      }
    }
    const double exchanges = 2.0 * kRounds * kPairs;
    const std::string m = " (" + mode + " mode)";
    state.counters["exchange: DoHttp wall (ms)" + m] = wall[0] / exchanges * 1000;
    state.counters["exchange: bare client wall (ms)" + m] = wall[1] / exchanges * 1000;
    state.counters["exchange: DoHttp CPU (ms)" + m] = cpu[0] / exchanges * 1000;
    state.counters["exchange: bare client CPU (ms)" + m] = cpu[1] / exchanges * 1000;
    bench::atMost(state, "exchange: DoHttp wall / bare client wall" + m, wall[0] / wall[1], 1.05);
    bench::atMost(state, "exchange: DoHttp CPU / bare client CPU" + m, cpu[0] / cpu[1], 1.1);
  }
  unsetenv("SSL_CERT_FILE");
}
BENCHMARK_CAPTURE(Summary_Exchange, fast, std::string("fast"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Summary_Exchange, common, std::string("common"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
