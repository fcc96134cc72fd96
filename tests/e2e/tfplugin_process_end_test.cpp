// SIGTERM ends the plugin process as Terraform's Stop would: no new request goes to the device,
// a request already sent is answered within the exchange's limits and its answer goes back to
// Terraform, and then the process exits.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/channels.h"
#include "support/paths.h"
#include "support/simulator.h"
#include "support/subprocess.h"
#include "support/terraform.h"
#include "support/test_host.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;
using testsupport::TestHost;

const char* const kGroupPath = "/devcfg/v3/slb/service-group";

// The one plugin process whose parent is `parent`; -1 when there is none or several.
pid_t pluginOf(pid_t parent) {
  for (int i = 0; i < 500; ++i) {
    std::vector<pid_t> found = testsupport::childProcesses(parent, "terraform-provider-ferrox");
    if (found.size() == 1) return found[0];
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

// A workspace with `count` service groups, against `sim` whose creates are answered late.
std::string groups(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) {
    out += "resource \"ferrox_service_group\" \"g" + std::to_string(i) + "\" {\n  name = \"sg" +
           std::to_string(i) + "\"\n}\n";
  }
  return out;
}

void useDevice(TerraformWorkspace& ws, const Simulator& sim) {
  ws.setEnv("SSL_CERT_FILE", sim.caFile());
  ws.setEnv("FERROX_HOST", sim.address());
  ws.setEnv("FERROX_USER", "admin");
  ws.setEnv("FERROX_PASSWORD", "secret");
}

// Waits until the device has received `count` creates.
bool createsReceived(const Simulator& sim, size_t count) {
  for (int i = 0; i < 3000; ++i) {
    size_t got = 0;
    for (const auto& q : sim.requests()) got += q.method == "POST" && q.path == kGroupPath;
    if (got >= count) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Service group names in the state and on the device.
std::set<std::string> namesInState(TerraformWorkspace& ws) {
  std::set<std::string> out;
  nlohmann::json state = nlohmann::json::parse(ws.stateJson(), nullptr, false);
  if (state.is_discarded()) return out;
  auto resources = state["values"]["root_module"]["resources"];
  if (!resources.is_array()) return out;
  for (const auto& r : resources) out.insert(r["values"]["name"].get<std::string>());
  return out;
}

std::set<std::string> namesOnDevice(const Simulator& sim) {
  std::set<std::string> out;
  const nlohmann::json all = sim.objects();
  auto it = all.find("slb/service-group");
  if (it == all.end()) return out;
  for (const auto& [name, doc] : it->items()) out.insert(name);
  return out;
}

// SIGTERM mid-apply (to the plugin alone, or to Terraform and the plugin, as a cancelled CI job
// sends it): the creates in flight are answered and recorded, no new create is sent, and the
// state and the device agree.
TEST(TfPluginProcessEndE2E, SigtermMidApplyLeavesNoObjectUnrecorded) {
  TERRAFORM_OR_SKIP();
  struct Case {
    const char* what;
    bool wholeGroup;
  };
  const Case cases[] = {{"SIGTERM to the plugin", false},
                        {"SIGTERM to Terraform and the plugin", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Simulator sim;
    TerraformWorkspace ws;
    useDevice(ws, sim);
    ws.writeConfig(groups(8));
    ASSERT_EQ(ws.init().exitCode, 0);
    sim.fault("POST", kGroupPath, "delay", 2000, 8);

    std::vector<std::string> args = {"apply", "-auto-approve", "-parallelism=4"};
    Child tf = ws.start(args);
    ASSERT_GT(tf.pid, 0);
    ASSERT_TRUE(createsReceived(sim, 4));
    pid_t plugin = pluginOf(tf.pid);
    ASSERT_GT(plugin, 0);
    if (c.wholeGroup) {
      ASSERT_EQ(::kill(-tf.pid, SIGTERM), 0);  // Terraform started in a group of its own
    } else {
      ASSERT_EQ(::kill(plugin, SIGTERM), 0);
    }
    // The plugin exits by itself (collecting Terraform would end it).
    EXPECT_TRUE(testsupport::waitUntilGone(plugin, 60s)) << "the plugin did not exit";
    RunResult r = ws.finish(tf, args);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_NE(r.exitCode, 0);
    std::set<std::string> recorded = namesInState(ws);
    EXPECT_EQ(recorded, namesOnDevice(sim));
    EXPECT_GE(recorded.size(), 4u) << "the creates in flight were not recorded";
    EXPECT_LT(recorded.size(), 8u) << "creates were sent after the SIGTERM";
  }
}

}  // namespace
