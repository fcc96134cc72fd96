// The provider as a demanding Terraform user drives it: many instances at the default
// parallelism, dynamic blocks and values known only after apply, provider settings that come
// from another resource, import, and Ctrl-C during an apply. Every run is traced
// (TF_LOG=TRACE) and the trace must hold nothing that Terraform only tolerates or complains
// about; the diagnostic channels must hold whole lines only.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "support/simulator.h"
#include "support/subprocess.h"
#include "support/terraform.h"

namespace {

using testsupport::Simulator;
using testsupport::TerraformWorkspace;

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a Terraform trace in which Terraform reports a fault of the provider that it
// tolerates or rejects, or a plugin that crashed or did not exit in time.
std::string complaints(const std::string& trace) {
  static const char* const kSigns[] = {
      "tolerating",
      "invalid plan",
      "inconsistent",
      "unexpected new value",
      "changed the config value",
      "failed to exit gracefully",
      "panic:",
      "plugin crashed",
      "Provider produced",
  };
  std::string found;
  for (const auto& line : linesOf(trace))
    for (const char* sign : kSigns)
      if (line.find(sign) != std::string::npos) found += line + "\n";
  return found;
}

// Every line the plugin wrote to standard error, as Terraform logs it, is one whole line that
// starts with the local date and time; every file-log line starts with the prefix.
void expectWholeLines(const std::string& trace, const std::string& fileLog) {
  static const std::regex stderrLine(
      R"(provider\.terraform-provider-ferrox_v0\.1\.0: \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  int pluginLines = 0;
  for (const auto& line : linesOf(trace)) {
    if (line.find("provider.terraform-provider-ferrox_v0.1.0: ") == std::string::npos) continue;
    ++pluginLines;
    EXPECT_TRUE(std::regex_search(line, stderrLine)) << line;
  }
  EXPECT_GT(pluginLines, 0);
  std::vector<std::string> lines = linesOf(fileLog);
  EXPECT_GT(lines.size(), 100u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.rfind("My app Name ", 0), 0u) << line;
    EXPECT_EQ(line.find("My app Name ", 1), std::string::npos) << line;
  }
}

// The addresses in the state, sorted.
std::set<std::string> stateAddresses(TerraformWorkspace& ws) {
  std::set<std::string> out;
  for (const auto& line : linesOf(ws.run({"state", "list"}).out))
    if (!line.empty()) out.insert(line);
  return out;
}

class FerroxTerraformUsageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TERRAFORM_OR_SKIP();
    ws = std::make_unique<TerraformWorkspace>();
    ws->setEnv("SSL_CERT_FILE", sim.caFile());
    trace = ws->dir() + "/../terraform-trace.log";
    ws->setEnv("TF_LOG", "TRACE");
    ws->setEnv("TF_LOG_PATH", trace);
  }

  // Runs a traced command (a fresh trace each time) and checks the trace for complaints.
  testsupport::RunResult traced(const std::vector<std::string>& args) {
    std::remove(trace.c_str());
    testsupport::RunResult r = ws->run(args);
    EXPECT_EQ(complaints(readAll(trace)), "") << "terraform " << args[0];
    return r;
  }

  std::string providerBlock() const {
    return "provider \"ferrox\" {\n  address  = \"" + sim.address() +
           "\"\n  username = \"admin\"\n  password = \"secret\"\n}\n";
  }

  Simulator sim;
  std::unique_ptr<TerraformWorkspace> ws;
  std::string trace;
};

TEST_F(FerroxTerraformUsageE2E, ManyInstancesDynamicBlocksAndValuesKnownOnlyAfterApply) {
  ws->writeConfig(providerBlock() + R"(
resource "terraform_data" "seed" {
  input = "x"
}
resource "ferrox_server" "s" {
  count = 35
  name  = "srv-${count.index}"
  host  = "10.0.${count.index}.1"
  dynamic "port_list" {
    for_each = [80, 443]
    content {
      port_number = port_list.value
      protocol    = "tcp"
    }
  }
}
resource "ferrox_service_group" "g" {
  for_each = { for i in range(35) : "g${i}" => i }
  name     = "grp-${each.key}"
  dynamic "member_list" {
    for_each = slice(ferrox_server.s, 0, each.value % 3 + 1)
    content {
      name = member_list.value.id
      port = 80
    }
  }
}
# A name, and so an identity, known only after apply.
resource "ferrox_service_group" "late" {
  name = "late-${terraform_data.seed.id}"
  dynamic "member_list" {
    for_each = terraform_data.seed.id == "" ? [] : [1, 2]
    content {
      name = "m${member_list.value}"
      port = member_list.value
    }
  }
}
resource "ferrox_virtual_server" "v" {
  count      = 3
  name       = "vs-${count.index}"
  ip_address = "192.0.2.${count.index + 1}"
  port_list {
    port_number   = 80
    protocol      = "tcp"
    service_group = ferrox_service_group.late.id
  }
}
)");
  ASSERT_EQ(ws->init().exitCode, 0);
  auto applied = traced({"apply", "-auto-approve"});
  ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
  EXPECT_NE(applied.out.find("75 added, 0 changed, 0 destroyed"), std::string::npos) << applied.out;
  expectWholeLines(readAll(trace), ws->fileLog());

  nlohmann::json objects = sim.objects();
  EXPECT_EQ(objects["slb/server"].size(), 35u);
  EXPECT_EQ(objects["slb/service-group"].size(), 36u);
  EXPECT_EQ(objects["slb/virtual-server"].size(), 3u);
  std::string late;
  for (const auto& [name, doc] : objects["slb/service-group"].items())
    if (name.rfind("late-", 0) == 0) late = name;
  ASSERT_FALSE(late.empty());
  EXPECT_NE(objects["slb/virtual-server"]["vs-0"].dump().find(late), std::string::npos)
      << objects["slb/virtual-server"]["vs-0"].dump();

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"plan", "-detailed-exitcode"},
        std::vector<std::string>{"plan", "-detailed-exitcode", "-refresh=false"},
        std::vector<std::string>{"apply", "-refresh-only", "-auto-approve"}}) {
    auto r = traced(args);
    EXPECT_EQ(r.exitCode, 0) << args.back() << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("No changes"), std::string::npos) << r.out;
  }

  // An object that Terraform already manages is not imported a second time.
  auto imported = traced({"import", "ferrox_server.s[0]", "srv-0"});
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_NE(imported.err.find("Resource already managed by Terraform"), std::string::npos)
      << imported.err;

  auto destroyed = traced({"destroy", "-auto-approve"});
  ASSERT_EQ(destroyed.exitCode, 0) << destroyed.out << destroyed.err;
  objects = sim.objects();
  EXPECT_TRUE(objects["slb/server"].empty() && objects["slb/service-group"].empty() &&
              objects["slb/virtual-server"].empty())
      << objects.dump();
}

TEST_F(FerroxTerraformUsageE2E, ProviderSettingsFromAnotherResourceAndTheEnvironment) {
  // The address is known only after terraform_data is applied; the user name and password come
  // from the environment.
  ws->setEnv("FERROX_USER", "admin");
  ws->setEnv("FERROX_PASSWORD", "secret");
  ws->writeConfig(R"(
resource "terraform_data" "device" {
  input = ")" + sim.address() +
                  R"("
}
provider "ferrox" {
  address = terraform_data.device.output
}
resource "ferrox_service_group" "sg" {
  name = "sg-late-provider"
}
)");
  ASSERT_EQ(ws->init().exitCode, 0);
  auto applied = traced({"apply", "-auto-approve"});
  ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
  EXPECT_FALSE(sim.object("slb/service-group", "sg-late-provider").is_null());

  // Replacing the resource the address comes from makes the settings unknown again while the
  // service group is in the state: its refresh is skipped with a warning, the apply works.
  auto replaced = traced({"apply", "-auto-approve", "-replace=terraform_data.device"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.out << replaced.err;
  EXPECT_NE(replaced.out.find("Refresh skipped"), std::string::npos) << replaced.out;
  EXPECT_NE(replaced.out.find("1 added, 0 changed, 1 destroyed"), std::string::npos)
      << replaced.out;
}

TEST_F(FerroxTerraformUsageE2E, InterruptDuringApplyStopsCleanlyAndKeepsStateAndDeviceInStep) {
  ws->writeConfig(providerBlock() + R"(
resource "ferrox_service_group" "g" {
  count = 4
  name  = "slow-${count.index}"
}
)");
  ASSERT_EQ(ws->init().exitCode, 0);
  sim.fault("POST", "/devcfg/v3/slb/service-group", "delay", 3000, 4);
  std::remove(trace.c_str());
  std::vector<std::string> args = {"apply", "-auto-approve"};
  testsupport::Child tf = ws->start(args);
  ASSERT_GT(tf.pid, 0);
  // Ctrl-C once a create has reached the (slow) device: a request not yet sent is not sent
  // after the Stop.
  auto posted = [&] {
    for (const auto& q : sim.requests()) {
      if (q.method == "POST" && q.path == "/devcfg/v3/slb/service-group") return true;
    }
    return false;
  };
  auto waitedSince = std::chrono::steady_clock::now();
  while (!posted() && std::chrono::steady_clock::now() - waitedSince < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(posted());
  ::kill(tf.pid, SIGINT);
  testsupport::RunResult r = ws->finish(tf, args);
  EXPECT_NE(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Interrupt received"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("no end after"), std::string::npos) << r.err;
  EXPECT_EQ(complaints(readAll(trace)), "");
  // Terraform waited for the creates in flight and recorded each one the device made.
  std::set<std::string> onDevice;
  nlohmann::json objects = sim.objects();
  for (const auto& [name, doc] : objects["slb/service-group"].items()) onDevice.insert(name);
  std::set<std::string> recorded;
  for (const auto& address : stateAddresses(*ws)) {
    std::string index = address.substr(address.find('[') + 1);
    recorded.insert("slow-" + index.substr(0, index.size() - 1));
  }
  EXPECT_FALSE(recorded.empty());
  EXPECT_EQ(recorded, onDevice);
  // Every plugin process Terraform started ended before Terraform did.
  std::string log = readAll(trace);
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_GT(count("[DEBUG] provider: plugin started"), 0u);
  EXPECT_EQ(count("[DEBUG] provider: plugin started"), count("[DEBUG] provider: plugin exited"));
}

}  // namespace
