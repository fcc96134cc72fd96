// Wall time of `terraform apply` creating 50 service groups against the device simulator, with
// Terraform's default parallelism: the whole command as a user waits for it (three plugin
// processes, login, 50 creates each with its read-back). Each repetition starts from an empty
// device; the destroy between repetitions is not timed. Skips without Terraform on PATH.
// Run: build/bench/benchmarks --benchmark_filter=TerraformApply
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kServiceGroups = 50;

std::string configuration(const std::string& address) {
  return "provider \"ferrox\" {\n"
         "  address  = \"" +
         address +
         "\"\n"
         "  username = \"admin\"\n"
         "  password = \"secret\"\n"
         "}\n"
         "resource \"ferrox_service_group\" \"g\" {\n"
         "  count    = " +
         std::to_string(kServiceGroups) +
         "\n"
         "  name     = \"bench-${count.index}\"\n"
         "  protocol = \"tcp\"\n"
         "  member_list {\n"
         "    name = \"s1\"\n"
         "    port = 80\n"
         "  }\n"
         "}\n";
}

void BM_TerraformApply50ServiceGroups(benchmark::State& state) {
  if (!testsupport::TerraformWorkspace::available()) {
    state.SkipWithError("terraform not found on PATH");
    return;
  }
  testsupport::Simulator sim;
  testsupport::TerraformWorkspace ws;
  ws.setEnv("SSL_CERT_FILE", sim.caFile());
  ws.writeConfig(configuration(sim.address()));
  if (ws.init().exitCode != 0) {
    state.SkipWithError("terraform init failed");
    return;
  }
  for (auto _ : state) {
    auto start = Clock::now();
    testsupport::RunResult applied = ws.apply();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (applied.exitCode != 0) {
      state.SkipWithError(("terraform apply failed: " + applied.err).c_str());
      break;
    }
    if (ws.destroy().exitCode != 0) {
      state.SkipWithError("terraform destroy failed");
      break;
    }
  }
}
BENCHMARK(BM_TerraformApply50ServiceGroups)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace
