// Start-up cost of the plugin process as Terraform sees it: the time from exec to the handshake
// line (with AutoMTLS, as Terraform starts it), and the resident memory once GetSchema has been
// answered. Run: build/bench/benchmarks --benchmark_filter=Plugin
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "support/paths.h"
#include "support/subprocess.h"
#include "support/test_host.h"
#include "tfplugin/Handshake.h"

namespace {

using Clock = std::chrono::steady_clock;

// VmRSS of a process, in KiB (0 when unknown).
long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void BM_PluginExecToHandshake(benchmark::State& state) {
  std::string clientCert = testsupport::TestHost::makeIdentity().certPem;
  std::string dir = testsupport::buildDir();
  for (auto _ : state) {
    testsupport::ProcessSpec launch;
    launch.argv = {testsupport::providerBinary()};
    launch.cwd = dir;
    launch.env = {std::string(tfplugin::kMagicCookieKey) + "=" + tfplugin::kMagicCookieValue,
                  "PLUGIN_PROTOCOL_VERSIONS=5,6", "PLUGIN_MIN_PORT=10000", "PLUGIN_MAX_PORT=25000",
                  "PLUGIN_CLIENT_CERT=" + clientCert};
    if (const char* tmp = std::getenv("TMPDIR")) launch.env.push_back(std::string("TMPDIR=") + tmp);
    auto start = Clock::now();
    testsupport::Child child = testsupport::startProcess(launch);
    std::string line;
    char c;
    while (child.pid > 0 && ::read(child.stdoutFd, &c, 1) == 1 && c != '\n') line += c;
    auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (line.rfind("1|5|", 0) != 0) {
      state.SkipWithError("no handshake line");
      testsupport::killProcessGroup(child.pid);
      break;
    }
    state.SetIterationTime(elapsed);
    ::kill(child.pid, SIGTERM);  // ends it as Shutdown does, removing its socket
    testsupport::finishProcess(child, std::chrono::seconds(5));
  }
}
BENCHMARK(BM_PluginExecToHandshake)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly(true);

void BM_PluginResidentMemoryAfterGetSchema(benchmark::State& state) {
  for (auto _ : state) {
    testsupport::TestHost host;
    if (!host.start()) {
      state.SkipWithError("plugin did not start");
      break;
    }
    tfplugin5::GetProviderSchema::Response resp;
    if (!host.getSchema(&resp).ok()) {
      state.SkipWithError("GetSchema failed");
      break;
    }
    state.counters["rss_KiB"] = static_cast<double>(residentKiB(host.pid()));
  }
}
BENCHMARK(BM_PluginResidentMemoryAfterGetSchema)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
