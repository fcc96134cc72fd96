// Provider memory and time per nested-block element: a service group with many members taken
// through the requests Terraform makes for it (validate and plan, create, refresh, a plan of
// the existing object, destroy) in process, against the device simulator. Each phase runs for 1,000
// and for 10,000 members; the figures are the growth between the two divided by the 9,000 elements
// added, so the process's own baseline drops out: peak resident memory per element (VmHWM, reset
// before each phase through /proc/self/clear_refs, after the allocator has given back the memory
// earlier phases freed, so that a phase cannot hide its peak in memory freed before it) and the
// time per element at both sizes (equal when the time is linear).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "ferrox/provider.h"
#include "sdk/Codec.h"
#include "sdk/Server.h"
#include "support/simulator.h"

namespace {

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return 0;
}

// Peak resident memory added by `run` (KiB) and its wall time (s).
struct Cost {
  double kib = 0;
  double seconds = 0;
};
Cost measure(const std::function<void()>& run) {
  malloc_trim(0);
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // VmHWM := VmRSS
  long before = statusKiB("VmRSS:");
  auto start = std::chrono::steady_clock::now();
  run();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {static_cast<double>(statusKiB("VmHWM:") - before), seconds};
}

sdk::Value fromJson(const sdk::Type& type, const nlohmann::json& doc) {
  sdk::DecodeError err;
  auto v = sdk::decodeJson(type, doc.dump(), &err);
  return v ? *v : sdk::Value::Null(type);
}

sdk::Value decoded(const sdk::Type& type, const std::optional<sdk::DynamicValue>& dv) {
  sdk::DecodeError err;
  auto v = dv ? sdk::decodeDynamic(type, *dv, &err) : std::nullopt;
  return v ? *v : sdk::Value::Null(type);
}

struct Phases {
  Cost plan, apply, refresh, replan, destroy;
  bool ok = false;
};

Phases run(testsupport::Simulator& sim, int members) {
  Phases out;
  sdk::ProviderServer server(ferrox::Provider());
  const std::string type = "ferrox_service_group";
  sdk::Type t = sdk::ResourceType(server.Definition().resources.at(type).schema);
  sdk::Type settingsType = sdk::ImpliedType(server.Definition().schema);
  auto settings = sdk::encodeDynamic(fromJson(
      settingsType, {{"address", sim.address()}, {"username", "admin"}, {"password", "secret"}}));
  if (server.Configure("1.11.4", settings).hasError()) return out;

  nlohmann::json doc = {{"name", "sg" + std::to_string(members)}, {"protocol", "tcp"}};
  for (int i = 0; i < members; ++i) {
    // As Terraform sends a configuration: a block it does not hold is an empty list.
    doc["member_list"].push_back({{"name", "s" + std::to_string(i)},
                                  {"port", 80 + i % 1000},
                                  {"sampling_enable", nlohmann::json::array()}});
  }
  sdk::Value none = sdk::Value::Null(t);
  auto config = sdk::encodeDynamic(fromJson(t, doc));
  auto nothing = sdk::encodeDynamic(none);
  doc.clear();

  std::optional<sdk::DynamicValue> planned, state;
  out.plan = measure([&] {
    if (server.ValidateResourceTypeConfig(type, config).hasError()) return;
    planned = server.PlanResourceChange(type, nothing, config, config, "").planned;
  });
  if (!planned) return out;
  out.apply = measure([&] {
    sdk::ApplyChangeResponse r = server.ApplyResourceChange(type, nothing, *planned, config, "");
    if (!r.diags.hasError()) state = r.newState;
  });
  if (!state) return out;
  out.refresh = measure([&] {
    sdk::ReadResourceResponse r = server.ReadResource(type, *state, "");
    if (!r.diags.hasError()) state = r.newState;
  });
  if (decoded(t, state).isNull()) return out;
  bool replanned = false;
  out.replan = measure([&] {
    // The configuration unchanged: Terraform proposes the prior state itself.
    replanned = !server.PlanResourceChange(type, *state, *state, config, "").diags.hasError();
  });
  if (!replanned) return out;
  bool deleted = false;
  out.destroy = measure([&] {
    deleted = !server.ApplyResourceChange(type, *state, nothing, nothing, "").diags.hasError();
  });
  out.ok = deleted;
  return out;
}

void Sdk_NestedBlockMemoryPerElement(benchmark::State& state) {
  testsupport::Simulator sim;
  ::setenv("SSL_CERT_FILE", sim.caFile().c_str(), 1);
  for (auto _ : state) {
    Phases small = run(sim, 1000), large = run(sim, 10000);
    if (!small.ok || !large.ok) {
      state.SkipWithError("a request of the service group failed");
      return;
    }
    auto report = [&](const char* phase, const Cost& s, const Cost& l) {
      state.counters[std::string(phase) + ": KiB per element"] = (l.kib - s.kib) / 9000.0;
      state.counters[std::string(phase) + ": us per element (1,000)"] = s.seconds / 1000 * 1e6;
      state.counters[std::string(phase) + ": us per element (10,000)"] = l.seconds / 10000 * 1e6;
    };
    report("plan", small.plan, large.plan);
    report("apply", small.apply, large.apply);
    report("refresh", small.refresh, large.refresh);
    report("plan again", small.replan, large.replan);
    report("destroy", small.destroy, large.destroy);
  }
}
BENCHMARK(Sdk_NestedBlockMemoryPerElement)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
