// One call of the plugin protocol that makes no exchange: the plan of a new ferrox_server, made
// through the lean caller (bench/lean_grpc_client.h) on one connection, again and again, with
// the plugin process's CPU time per call. For profiling the plugin's side of a call:
//   build/bench/benchmarks --benchmark_filter=PluginPlanCall
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ferrox/provider.h"
#include "lean_grpc_client.h"
#include "measure.h"
#include "sdk/Codec.h"
#include "sdk/Schema.h"
#include "support/test_host.h"

namespace {

std::string msgpackOf(const sdk::Type& type, const nlohmann::json& doc) {
  sdk::DecodeError err;
  auto v = sdk::decodeJson(type, doc.dump(), &err);
  return sdk::encodeDynamic(v ? *v : sdk::Value::Null(type)).msgpack;
}

void BM_PluginPlanCall(benchmark::State& state) {
  testsupport::HostOptions options;
  options.binary = bench::providerUnderTest();
  testsupport::TestHost host(options);
  if (!host.start()) {
    state.SkipWithError("the plugin did not start");
    return;
  }
  bench::LeanGrpcClient lean(host.handshake(), host.identity());
  const sdk::Provider definition = ferrox::Provider();
  const sdk::Type type = sdk::ResourceType(definition.resources.at("ferrox_server").schema);
  tfplugin5::PlanResourceChange::Request plan;
  plan.set_type_name("ferrox_server");
  plan.mutable_prior_state()->set_msgpack(msgpackOf(type, nullptr));
  const std::string config = msgpackOf(type, {{"name", "p"}, {"host", "10.0.0.1"}});
  plan.mutable_proposed_new_state()->set_msgpack(config);
  plan.mutable_config()->set_msgpack(config);
  tfplugin5::PlanResourceChange::Response planned;
  std::string why;
  const double cpu0 = bench::cpuSeconds(host.pid());
  for (auto _ : state) {
    if (!lean.call("/tfplugin5.Provider/PlanResourceChange", plan, &planned, &why) ||
        planned.diagnostics_size() > 0 || planned.planned_state().msgpack().empty()) {
      state.SkipWithError(("a plan failed: " + why).c_str());
      return;
    }
  }
  state.counters["plugin CPU per call (us)"] =
      (bench::cpuSeconds(host.pid()) - cpu0) * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PluginPlanCall)->Unit(benchmark::kMicrosecond);

}  // namespace
