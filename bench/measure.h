// What the summary benchmarks measure with: the provider binary under test, another process's
// resident memory, threads and CPU time, the provider processes Terraform starts, and a bare
// HTTPS client that makes the device exchanges with nothing around them.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace bench {

// The provider under test: $FERROX_BENCH_PROVIDER, else the release binary of this build, else
// the build's provider. The baseline to compare with: $FERROX_BENCH_BASELINE ("" when unset).
std::string providerUnderTest();
std::string baselineProvider();
// The provider whose resources answer at once (bench/stub): what Terraform costs alone.
std::string stubProvider();
// True when $FERROX_BENCH_LARGE is set: the 1,000-object applies are measured too.
bool largeRuns();

// A figure of the summary table measured against its limit: the counters "<figure> <=" (or
// ">=") and "<figure> limit" that `benchmarks --summary` prints as one row.
void atMost(benchmark::State& state, const std::string& figure, double value, double limit);
void atLeast(benchmark::State& state, const std::string& figure, double value, double limit);

long residentKiB(pid_t pid);   // VmRSS
long peakKiB(pid_t pid);       // VmHWM
int threadCount(pid_t pid);    // entries of /proc/PID/task
double cpuSeconds(pid_t pid);  // user and system time of the whole process, exact
double ownThreadCpuSeconds();

// Watches, while it lives, every provider process a Terraform started by this process starts
// (parent's parent is us): their summed CPU time and the largest peak resident memory.
class ProviderWatch {
 public:
  ProviderWatch();
  ~ProviderWatch();
  double cpuSeconds() const;
  long peakKiB() const;
  int processes() const;

 private:
  void loop();
  struct Seen {
    double cpu = 0;
    long peak = 0;
  };
  mutable std::mutex mu_;
  std::map<pid_t, Seen> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One HTTPS exchange on a fresh connection, made as a bare client would with OpenSSL: TCP_NODELAY,
// quick acknowledgements before every read, the test CA trusted, HTTP/1.1 with Content-Length,
// asking for compressed replies as the provider does (the body is not inflated).
// Returns the status code, 0 on failure.
class BareClient {
 public:
  BareClient(std::string host, int port, const std::string& caFile);
  ~BareClient();
  int exchange(const std::string& method, const std::string& path, const std::string& body,
               const std::string& authorization);

 private:
  std::string host_;
  int port_;
  void* ctx_;  // SSL_CTX
};

}  // namespace bench
