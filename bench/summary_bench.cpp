// The summary benchmarks: each figure measured in one run against its limit, printed as one table
// by `benchmarks --summary` (scripts/bench). A row is a pair of counters: "<figure> <=" (or ">=")
// with the measured value and "<figure> limit" with the limit.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ferrox/provider.h"
#include "lean_grpc_client.h"
#include "measure.h"
#include "sdk/Codec.h"
#include "sdk/Schema.h"
#include "support/simulator.h"
#include "support/subprocess.h"
#include "support/terraform.h"
#include "support/test_host.h"
#include "tfplugin/Handshake.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

using bench::atLeast;
using bench::atMost;

testsupport::HostOptions hostFor(const std::string& binary) {
  testsupport::HostOptions o;
  o.binary = binary;
  return o;
}

void Summary_Start(benchmark::State& state) {
  const std::string binary = bench::providerUnderTest();
  for (auto _ : state) {
    std::string clientCert = testsupport::TestHost::makeIdentity().certPem;
    std::vector<double> times;
    for (int i = 0; i < 25; ++i) {
      testsupport::ProcessSpec launch;
      launch.argv = {binary};
      launch.cwd = "/tmp";
      launch.env = {std::string(tfplugin::kMagicCookieKey) + "=" + tfplugin::kMagicCookieValue,
                    "PLUGIN_PROTOCOL_VERSIONS=5,6", "PLUGIN_MIN_PORT=10000",
                    "PLUGIN_MAX_PORT=25000", "PLUGIN_CLIENT_CERT=" + clientCert};
      auto start = Clock::now();
      testsupport::Child child = testsupport::startProcess(launch);
      std::string line;
      char c;
      while (child.pid > 0 && ::read(child.stdoutFd, &c, 1) == 1 && c != '\n') line += c;
      times.push_back(since(start) * 1000);
      ::kill(child.pid, SIGTERM);
      testsupport::finishProcess(child, std::chrono::seconds(5));
      if (line.rfind("1|5|", 0) != 0) {
        state.SkipWithError("no handshake line");
        return;
      }
    }
    atMost(state, "exec to handshake line, median (ms)", median(times), 5);

    testsupport::TestHost host(hostFor(binary));
    tfplugin5::GetProviderSchema::Response schema;
    if (!host.start() || !host.getSchema(&schema).ok()) {
      state.SkipWithError("GetSchema failed");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // idle
    atMost(state, "memory after GetSchema (MB)", bench::residentKiB(host.pid()) / 1024.0, 6.5);
    // The plugin serves gRPC itself: no library threads to discount.
    atMost(state, "idle threads", bench::threadCount(host.pid()), 4);
  }
}
BENCHMARK(Summary_Start)->Iterations(1)->Unit(benchmark::kMillisecond);

sdk::DynamicValue valueOf(const sdk::Type& type, const nlohmann::json& doc) {
  sdk::DecodeError err;
  auto v = sdk::decodeJson(type, doc.dump(), &err);
  return sdk::encodeDynamic(v ? *v : sdk::Value::Null(type));
}

void toProto(const sdk::DynamicValue& from, tfplugin5::DynamicValue* to) {
  to->set_msgpack(from.msgpack);
}

// What creates cost, timed around the caller's calls: the apply calls (each makes the device's
// POST and read-back GET), the plugin's CPU in them, and the plan calls before them (no
// exchange: what a call of the plugin protocol costs alone).
struct CreateTimes {
  double wall = 0, cpu = 0, planWall = 0, planCpu = 0;
  std::string failure;  // empty while every create succeeded
};

constexpr int kCreates = 200;

// A caller of the plugin: makes one call, true, or false with the reason.
using PlanCall = std::function<bool(const tfplugin5::PlanResourceChange::Request&,
                                    tfplugin5::PlanResourceChange::Response*, std::string*)>;
using ApplyCall = std::function<bool(const tfplugin5::ApplyResourceChange::Request&,
                                     tfplugin5::ApplyResourceChange::Response*, std::string*)>;

struct Caller {
  PlanCall plan;
  ApplyCall apply;
};

// One create of a ferrox_server named `name` through `caller` (a plan, then an apply), added to
// *t; false (with t->failure) when a call failed, reported diagnostics or its answer lacks the
// planned state or a new state with the device's id.
bool createServer(pid_t plugin, const Caller& caller, const std::string& name, CreateTimes* t) {
  static const sdk::Provider definition = ferrox::Provider();
  static const sdk::Type type = sdk::ResourceType(definition.resources.at("ferrox_server").schema);
  static const std::string null = sdk::encodeDynamic(sdk::Value::Null(type)).msgpack;
  sdk::DynamicValue config = valueOf(type, {{"name", name}, {"host", "10.0.0.1"}});
  auto failed = [&](const std::string& what, bool callOk, const std::string& why,
                    const auto& diagnostics) {
    if (!callOk) t->failure = what + " failed: " + why;
    if (callOk && diagnostics.size() > 0)
      t->failure = what + ": " + diagnostics[0].summary() + ": " + diagnostics[0].detail();
    return !t->failure.empty();
  };

  tfplugin5::PlanResourceChange::Request plan;
  plan.set_type_name("ferrox_server");
  plan.mutable_prior_state()->set_msgpack(null);
  toProto(config, plan.mutable_proposed_new_state());
  toProto(config, plan.mutable_config());
  tfplugin5::PlanResourceChange::Response planned;
  std::string why;
  double cpu0 = bench::cpuSeconds(plugin);
  auto start = Clock::now();
  bool ok = caller.plan(plan, &planned, &why);
  t->planWall += since(start);
  t->planCpu += bench::cpuSeconds(plugin) - cpu0;
  if (failed("a plan", ok, why, planned.diagnostics())) return false;
  if (planned.planned_state().msgpack().empty()) {
    t->failure = "a plan answered no planned state";
    return false;
  }

  tfplugin5::ApplyResourceChange::Request apply;
  apply.set_type_name("ferrox_server");
  apply.mutable_prior_state()->set_msgpack(null);
  *apply.mutable_planned_state() = planned.planned_state();
  toProto(config, apply.mutable_config());
  apply.set_planned_private(planned.planned_private());
  tfplugin5::ApplyResourceChange::Response applied;
  cpu0 = bench::cpuSeconds(plugin);
  start = Clock::now();
  ok = caller.apply(apply, &applied, &why);
  t->wall += since(start);
  t->cpu += bench::cpuSeconds(plugin) - cpu0;
  if (failed("a create", ok, why, applied.diagnostics())) return false;
  sdk::DecodeError err;
  auto made = sdk::decodeMsgpack(type, applied.new_state().msgpack(), &err);
  if (!made || made->isNull() || !made->attr("id").isKnown() || made->attr("id").isNull()) {
    t->failure = "a create's new state does not decode or has no id";
    return false;
  }
  return true;
}

// 200 creates of a ferrox_server (plan, then apply: the device's POST and read-back GET)
// through the plugin's gRPC server, against the bare client's same two exchanges. The caller is
// a lean one (LeanGrpcClient: one HTTP/2 connection, blocking calls), so the provider's figures
// are what the plugin costs a caller. 200 creates through the grpc++ test client (its own
// connection) alternate with them, as extra rows with that library's own cost in them. A few
// creates through each caller come first, untimed.
void Summary_Create(benchmark::State& state, const std::string& mode) {
  const std::string binary = bench::providerUnderTest();
  testsupport::SimulatorOptions simOptions;
  simOptions.serverMode = mode;
  testsupport::Simulator sim(simOptions);
  for (auto _ : state) {
    testsupport::HostOptions o = hostFor(binary);
    o.env["SSL_CERT_FILE"] = sim.caFile();
    testsupport::TestHost host(o);
    if (!host.start()) {
      state.SkipWithError("the plugin did not start");
      return;
    }
    bench::LeanGrpcClient lean(host.handshake(), host.identity());
    const std::string service = "/tfplugin5.Provider/";
    std::string why;
    tfplugin5::GetProviderSchema::Response schema;
    if (!lean.call(service + "GetSchema", tfplugin5::GetProviderSchema::Request(), &schema, &why) ||
        schema.resource_schemas().count("ferrox_server") == 0) {
      state.SkipWithError(("GetSchema failed: " + why).c_str());
      return;
    }
    sdk::Provider definition = ferrox::Provider();
    tfplugin5::Configure::Request configure;
    toProto(valueOf(sdk::ImpliedType(definition.schema),
                    {{"address", sim.address()}, {"username", "admin"}, {"password", "secret"}}),
            configure.mutable_config());
    tfplugin5::Configure::Response configured;
    if (!lean.call(service + "Configure", configure, &configured, &why) ||
        configured.diagnostics_size() > 0) {
      state.SkipWithError(
          ("Configure: " + (why.empty() ? configured.diagnostics(0).summary() : why)).c_str());
      return;
    }

    Caller leanCaller{[&](const auto& request, auto* response, std::string* why) {
                        return lean.call(service + "PlanResourceChange", request, response, why);
                      },
                      [&](const auto& request, auto* response, std::string* why) {
                        return lean.call(service + "ApplyResourceChange", request, response, why);
                      }};
    auto status = [](const grpc::Status& st, std::string* why) {
      if (!st.ok()) *why = st.error_message();
      return st.ok();
    };
    Caller grpcCaller{
        [&](const auto& request, auto* response, std::string* why) {
          return status(host.provider().PlanResourceChange(testsupport::TestHost::context().get(),
                                                           request, response),
                        why);
        },
        [&](const auto& request, auto* response, std::string* why) {
          return status(host.provider().ApplyResourceChange(testsupport::TestHost::context().get(),
                                                            request, response),
                        why);
        }};
    size_t colon = sim.address().rfind(':');
    bench::BareClient bare(sim.address().substr(0, colon),
                           std::stoi(sim.address().substr(colon + 1)), sim.caFile());
    const std::string auth = "Q42 " + testsupport::SimulatorOptions{}.signature;
    double bareWall = 0, bareCpu = 0;
    // The bare client's POST and GET of one server; false (with the failure) when either fails.
    auto bareCreate = [&](const std::string& name, std::string* failure) {
      double cpu0 = bench::ownThreadCpuSeconds();
      auto start = Clock::now();
      int made = bare.exchange("POST", "/devcfg/v3/slb/server",
                               R"({"server":{"name":")" + name + R"(","host":"10.0.0.1"}})", auth);
      int read = bare.exchange("GET", "/devcfg/v3/slb/server/" + name, "", auth);
      bareWall += since(start);
      bareCpu += bench::ownThreadCpuSeconds() - cpu0;
      if (made == 200 && read == 200) return true;
      *failure = "a bare exchange failed: " + std::to_string(made) + " " + std::to_string(read);
      return false;
    };

    CreateTimes t, g, warm;
    for (int i = 0; i < 5; ++i)
      if (!createServer(host.pid(), leanCaller, "wl" + std::to_string(i), &warm) ||
          !createServer(host.pid(), grpcCaller, "wg" + std::to_string(i), &warm) ||
          !bareCreate("wb" + std::to_string(i), &warm.failure)) {
        state.SkipWithError(warm.failure.c_str());
        return;
      }
    bareWall = bareCpu = 0;
    // The three take turns create by create, so a change in the machine's load between them
    // weighs on each alike.
    long rss = 0;
    for (int i = 0; i < kCreates; ++i) {
      if (!createServer(host.pid(), leanCaller, "p" + std::to_string(i), &t)) {
        state.SkipWithError(t.failure.c_str());
        return;
      }
      if (!createServer(host.pid(), grpcCaller, "g" + std::to_string(i), &g)) {
        state.SkipWithError(("through the grpc++ test client, " + g.failure).c_str());
        return;
      }
      std::string failure;
      if (!bareCreate("b" + std::to_string(i), &failure)) {
        state.SkipWithError(failure.c_str());
        return;
      }
      if (i + 1 == kCreates / 2) rss = bench::residentKiB(host.pid());  // after 200 creates
    }
    const std::string m = " (" + mode + " mode)";
    const std::string grpcxx = " through the grpc++ test client";
    auto ms = [](double seconds) { return seconds / kCreates * 1000; };
    state.counters["create: provider wall (ms)" + m] = ms(t.wall);
    state.counters["create: bare client wall (ms)" + m] = ms(bareWall);
    state.counters["create: provider CPU (ms)" + m] = ms(t.cpu);
    // A call that makes no exchange: what the plugin protocol alone costs a create's apply call.
    state.counters["create: the plan call before it, wall (ms)" + m] = ms(t.planWall);
    state.counters["create: the plan call, plugin CPU (ms)" + m] = ms(t.planCpu);
    state.counters["create: bare client CPU (ms)" + m] = ms(bareCpu);
    state.counters["create: provider wall" + grpcxx + " (ms)" + m] = ms(g.wall);
    state.counters["create: the plan call" + grpcxx + ", wall (ms)" + m] = ms(g.planWall);
    state.counters["create: provider wall" + grpcxx + " / bare client" + m] = g.wall / bareWall;
    atMost(state, "create: provider wall / bare client wall" + m, t.wall / bareWall, 1.1);
    atMost(state, "create: provider CPU / bare client CPU" + m, t.cpu / bareCpu, 1.5);
    atMost(state, "memory after 200 operations (MB)" + m, rss / 1024.0, 8);
  }
}
BENCHMARK_CAPTURE(Summary_Create, fast, std::string("fast"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Summary_Create, common, std::string("common"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

std::string servers(const std::string& address, int count) {
  return "provider \"ferrox\" {\n  address  = \"" + address +
         "\"\n  username = \"admin\"\n  password = \"secret\"\n}\n"
         "resource \"ferrox_server\" \"s\" {\n  count = " +
         std::to_string(count) +
         "\n  name  = \"s${count.index}\"\n  host  = \"10.0.0.1\"\n"
         "  port_list {\n    port_number = 80\n    protocol    = \"tcp\"\n  }\n}\n";
}

// `count` objects of Terraform's built-in terraform_data, no plugin at all: each records an
// object shaped as a server's state (its name and host, a port, empty block lists and nulls),
// about as many bytes of state per object as a ferrox_server (2.1 KB against 2.0 KB).
std::string builtInObjects(const std::string&, int count) {
  return "resource \"terraform_data\" \"s\" {\n  count = " + std::to_string(count) +
         "\n  triggers_replace = {\n    id   = \"s${count.index}\"\n"
         "    name = \"s${count.index}\"\n    host = \"10.0.0.1\"\n"
         "    action = null\n    conn_limit = null\n"
         "    alternate_server = []\n    sampling_enable = []\n"
         "    port_list = [{ port_number = 80, protocol = \"tcp\", alternate_port = [],\n"
         "      sampling_enable = [], action = null, conn_limit = null }]\n  }\n}\n";
}

// The servers with Terraform's in-memory state backend (one of its own, for tests): the state
// file is never written, so what Terraform costs beside the provider and the state file shows.
std::string serversInMemory(const std::string& address, int count) {
  return "terraform {\n  backend \"inmem\" {}\n}\n" + servers(address, count);
}

using ConfigFunc = std::string (*)(const std::string& address, int count);

struct Timed {
  double seconds = 0;
  double providerCpu = 0;
  long providerPeakKiB = 0;
  bool ok = false;
};

// One terraform command, timed, with the CPU and peak memory of the provider processes it ran.
Timed timed(testsupport::TerraformWorkspace& ws, const std::vector<std::string>& args) {
  Timed t;
  bench::ProviderWatch watch;
  auto start = Clock::now();
  testsupport::RunResult r = ws.run(args);
  t.seconds = since(start);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t.providerCpu = watch.cpuSeconds();
  t.providerPeakKiB = watch.peakKiB();
  t.ok = r.exitCode == 0;
  return t;
}

// Median wall time of `repeat` applies of `count` objects (each destroyed again, untimed).
Timed applyObjects(const std::string& binary, const std::string& mode, ConfigFunc config, int count,
                   int parallelism, int repeat) {
  testsupport::SimulatorOptions simOptions;
  simOptions.serverMode = mode;
  testsupport::Simulator sim(simOptions);
  testsupport::TerraformWorkspace ws(binary);
  ws.setTimeLimit(std::chrono::seconds(900));
  ws.setEnv("SSL_CERT_FILE", sim.caFile());
  ws.writeConfig(config(sim.address(), count));
  Timed failed;
  if (ws.init().exitCode != 0) return failed;
  std::vector<Timed> runs;
  const std::string p = "-parallelism=" + std::to_string(parallelism);
  for (int i = 0; i < repeat; ++i) {
    Timed t = timed(ws, {"apply", "-auto-approve", p});
    if (!t.ok || ws.run({"destroy", "-auto-approve", p}).exitCode != 0) return failed;
    runs.push_back(t);
  }
  std::sort(runs.begin(), runs.end(),
            [](const Timed& a, const Timed& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

Timed applyServers(const std::string& binary, const std::string& mode, int count, int parallelism,
                   int repeat) {
  return applyObjects(binary, mode, servers, count, parallelism, repeat);
}

void Summary_Apply200(benchmark::State& state) {
  const std::string binary = bench::providerUnderTest();
  for (auto _ : state) {
    Timed fast = applyServers(binary, "fast", 200, 10, 3);
    Timed common = applyServers(binary, "common", 200, 10, 3);
    if (!fast.ok || !common.ok) {
      state.SkipWithError("terraform apply failed");
      return;
    }
    state.counters["apply 200 servers (s) (fast mode)"] = fast.seconds;
    state.counters["apply 200 servers (s) (common mode)"] = common.seconds;
    state.counters["apply 200: provider CPU share of wall (fast mode)"] =
        fast.providerCpu / fast.seconds;
    state.counters["apply 200: provider CPU share of wall (common mode)"] =
        common.providerCpu / common.seconds;
    atMost(state, "apply 200: common mode / fast mode", common.seconds / fast.seconds, 1.1);
  }
}
BENCHMARK(Summary_Apply200)->Iterations(1)->Unit(benchmark::kMillisecond);

// Against the baseline binary ($FERROX_BENCH_BASELINE): the same applies in the common mode.
void Summary_ApplyAgainstBaseline(benchmark::State& state) {
  const std::string binary = bench::providerUnderTest(), baseline = bench::baselineProvider();
  for (auto _ : state) {
    if (baseline.empty()) {
      state.SkipWithError("FERROX_BENCH_BASELINE names no baseline provider");
      return;
    }
    Timed before = applyServers(baseline, "common", 60, 10, 5);
    Timed after = applyServers(binary, "common", 60, 10, 5);
    if (!before.ok || !after.ok) {
      state.SkipWithError("terraform apply failed");
      return;
    }
    state.counters["apply 60 servers -parallelism=10 (s), baseline"] = before.seconds;
    state.counters["apply 60 servers -parallelism=10 (s)"] = after.seconds;
    atLeast(state, "apply 60: speed-up over baseline", before.seconds / after.seconds, 1.6);
    if (bench::largeRuns()) {
      Timed bigBefore = applyServers(baseline, "common", 1000, 50, 1);
      Timed bigAfter = applyServers(binary, "common", 1000, 50, 1);
      // Terraform's floor: the same apply where the provider costs nothing (resources that
      // answer at once), and the same number of objects with no plugin at all.
      Timed floor = applyServers(bench::stubProvider(), "fast", 1000, 50, 1);
      Timed builtIn = applyObjects(binary, "fast", builtInObjects, 1000, 50, 1);
      // The same three with the state kept in memory: without the state file.
      Timed memBefore = applyObjects(baseline, "common", serversInMemory, 1000, 50, 1);
      Timed memAfter = applyObjects(binary, "common", serversInMemory, 1000, 50, 1);
      Timed memFloor = applyObjects(bench::stubProvider(), "fast", serversInMemory, 1000, 50, 1);
      if (!bigBefore.ok || !bigAfter.ok || !floor.ok || !builtIn.ok || !memBefore.ok ||
          !memAfter.ok || !memFloor.ok) {
        state.SkipWithError("terraform apply of 1,000 objects failed");
        return;
      }
      state.counters["apply 1000 servers -parallelism=50 (s), baseline"] = bigBefore.seconds;
      state.counters["apply 1000 servers -parallelism=50 (s)"] = bigAfter.seconds;
      state.counters["apply 1000: Terraform's floor, provider answering at once (s)"] =
          floor.seconds;
      state.counters["apply 1000: Terraform alone, 1000 terraform_data (s)"] = builtIn.seconds;
      state.counters["apply 1000: provider's share of the wall time"] =
          std::max(0.0, bigAfter.seconds - floor.seconds) / bigAfter.seconds;
      state.counters["apply 1000: best speed-up any provider could reach"] =
          bigBefore.seconds / floor.seconds;
      state.counters["apply 1000, state in memory (s), baseline"] = memBefore.seconds;
      state.counters["apply 1000, state in memory (s)"] = memAfter.seconds;
      state.counters["apply 1000, state in memory: Terraform's floor (s)"] = memFloor.seconds;
      state.counters["apply 1000, state in memory: speed-up over baseline"] =
          memBefore.seconds / memAfter.seconds;
      state.counters["apply 1000, state in memory: best speed-up any provider could reach"] =
          memBefore.seconds / memFloor.seconds;
      atLeast(state, "apply 1000: speed-up over baseline", bigBefore.seconds / bigAfter.seconds,
              1.8);
    }
  }
}
BENCHMARK(Summary_ApplyAgainstBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One service group of 10,000 members under Terraform: plan, apply and destroy, each timed with
// the peak memory of its provider processes; the limit allows 2 KB per member above the memory
// of a plugin after GetSchema.
void Summary_ServiceGroup10k(benchmark::State& state) {
  constexpr int kMembers = 10000;
  const std::string binary = bench::providerUnderTest();
  for (auto _ : state) {
    testsupport::Simulator sim;
    testsupport::TerraformWorkspace ws(binary);
    ws.setTimeLimit(std::chrono::seconds(900));
    ws.setEnv("SSL_CERT_FILE", sim.caFile());
    ws.writeConfig("provider \"ferrox\" {\n  address  = \"" + sim.address() +
                   "\"\n  username = \"admin\"\n  password = \"secret\"\n}\n"
                   "resource \"ferrox_service_group\" \"big\" {\n  name     = \"big\"\n"
                   "  protocol = \"tcp\"\n  dynamic \"member_list\" {\n"
                   // range() gives at most 1,024 values: hundreds times hundreds.
                   "    for_each = flatten([for a in range(" +
                   std::to_string(kMembers / 100) +
                   ") : [for b in range(100) : a * 100 + b]])\n    content {\n      name = "
                   "\"m${member_list.value}\"\n"
                   "      port = 80\n    }\n  }\n}\n");
    if (ws.init().exitCode != 0) {
      state.SkipWithError("terraform init failed");
      return;
    }
    const double limitMB = 6.5 + kMembers * 2.0 / 1024;
    for (const auto& [what, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"plan", {"plan"}},
             {"apply", {"apply", "-auto-approve"}},
             {"destroy", {"destroy", "-auto-approve"}}}) {
      Timed t = timed(ws, args);
      if (!t.ok) {
        state.SkipWithError(("terraform " + what + " failed").c_str());
        return;
      }
      state.counters["10,000-member group: " + what + " (s)"] = t.seconds;
      atMost(state, "10,000-member group: " + what + " peak memory (MB)",
             t.providerPeakKiB / 1024.0, limitMB);
    }
  }
}
BENCHMARK(Summary_ServiceGroup10k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
