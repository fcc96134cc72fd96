// The benchmark binary's entry. As Google Benchmark's usual main, except `--summary`: it runs
// the summary benchmarks (unless --benchmark_filter names others) and prints one table of every
// figure against its limit, instead of Google Benchmark's report.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// Collects the counters of every run and prints them as one table at the end.
class SummaryReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      std::cerr << "measured " << run.benchmark_name() << "\n";
      if (run.error_occurred) {
        failures_.push_back(run.benchmark_name() + ": " + run.error_message);
        continue;
      }
      for (const auto& [name, counter] : run.counters) {
        order_.push_back(name);
        values_[name] = counter.value;
      }
    }
  }

  void Finalize() override {
    std::printf("%-80s %10s %8s %7s  %s\n", "figure", "measured", "limit", "ratio", "");
    for (const std::string& name : order_) {
      if (ends(name, " limit")) continue;
      bool atMost = ends(name, " <="), atLeast = ends(name, " >=");
      if (!atMost && !atLeast) {
        std::printf("%-80s %10.3f\n", name.c_str(), values_[name]);
        continue;
      }
      std::string figure = name.substr(0, name.size() - 3);
      double value = values_[name], limit = values_[figure + " limit"];
      double ratio = limit != 0 ? value / limit : 0;
      bool met = atMost ? value <= limit : value >= limit;
      std::printf("%-80s %10.3f %s%7.3f %7.2f  %s\n", figure.c_str(), value,
                  atMost ? "<=" : ">=", limit, ratio, met ? "met" : "MISSED");
    }
    for (const std::string& f : failures_) std::printf("not measured: %s\n", f.c_str());
  }

 private:
  static bool ends(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
  }
  std::vector<std::string> order_;
  std::map<std::string, double> values_;
  std::vector<std::string> failures_;
};

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a peer that closes early fails one write, not the run
  bool summary = false, filtered = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--summary") == 0) {
      summary = true;
      continue;
    }
    if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0) filtered = true;
    args.push_back(argv[i]);
  }
  static char filter[] = "--benchmark_filter=^Summary_";
  if (summary && !filtered) args.push_back(filter);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (summary) {
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
