// The plugin process ends with its host: when its parent dies (Terraform killed with SIGKILL)
// or the host's connection closes, and on SIGTERM, which is handled like Terraform's Stop. In
// each case no new request goes to the device, a request already sent is answered within the
// exchange's limits (its answer goes back to Terraform while Terraform is there), and then the
// process exits and removes its socket. Debug mode, where hosts come and go, is not ended by a
// connection closing (tests/e2e/tfplugin_debug_test.cpp serves several commands in one process).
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

// A plugin process that is not the test's child: its parent is a small shell that started it.
// The shell is the test host's process; the plugin serves the host's connections as usual.
class ShellParent {
 public:
  ShellParent() {
    dir_ = std::filesystem::temp_directory_path() / ("ferrox-parent-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    script_ = (dir_ / "parent.sh").string();
    std::ofstream(script_) << "#!/bin/sh\n'" << testsupport::providerBinary() << "' &\nwait\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  }
  ~ShellParent() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& script() const { return script_; }

 private:
  std::filesystem::path dir_;
  std::string script_;
};

// The one plugin process whose parent is `parent`; -1 when there is none or several.
pid_t pluginOf(pid_t parent) {
  for (int i = 0; i < 500; ++i) {
    std::vector<pid_t> found = testsupport::childProcesses(parent, "terraform-provider-ferrox");
    if (found.size() == 1) return found[0];
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

TEST(TfPluginProcessEndE2E, ThePluginEndsWhenItsParentIsKilled) {
  ShellParent parent;
  testsupport::HostOptions options;
  options.binary = parent.script();
  TestHost host(options);
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  tfplugin5::GetProviderSchema::Response schema;
  ASSERT_TRUE(host.getSchema(&schema).ok());  // serving; the connection stays open
  pid_t plugin = pluginOf(host.pid());
  ASSERT_GT(plugin, 0);

  ASSERT_EQ(::kill(host.pid(), SIGKILL), 0);
  EXPECT_TRUE(testsupport::waitUntilGone(plugin, 60s)) << "the plugin outlived its parent";
  EXPECT_FALSE(std::filesystem::exists(host.handshake().address)) << host.handshake().address;
}

// The host lives on while the thread that started the plugin ends (the kernel tells the plugin
// as if its parent had died): the plugin goes on serving, and still ends with its host.
TEST(TfPluginProcessEndE2E, ThePluginOutlivesTheThreadThatStartedIt) {
  TestHost host;
  std::string error;
  bool started = false;
  std::thread([&] { started = host.start(&error); }).join();
  ASSERT_TRUE(started) << error;
  tfplugin5::GetProviderSchema::Response schema;
  ASSERT_TRUE(host.getSchema(&schema).ok());
  std::this_thread::sleep_for(500ms);  // a drain would have begun by now
  EXPECT_TRUE(host.running());
  EXPECT_TRUE(host.getSchema(&schema).ok()) << "the plugin stopped serving a host that lives";
  EXPECT_TRUE(host.shutdown().ok());
  EXPECT_EQ(host.waitExit(60s), 0);
}

// The host's process goes away without a Shutdown while the plugin's parent (this test) lives
// on: its connection closes, and the plugin ends.
TEST(TfPluginProcessEndE2E, ThePluginEndsWhenTheHostsConnectionCloses) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  // A host process of its own: it connects, opens the stdio stream as Terraform does, is
  // served, and exits (the kernel closes its connection). Nothing of gRPC runs here before.
  testsupport::Channels hostProcess = testsupport::captureChannels([&] {
    std::shared_ptr<grpc::Channel> channel = host.channelAs(host.identity());
    auto stdio = plugin::GRPCStdio::NewStub(channel);
    auto provider = tfplugin5::Provider::NewStub(channel);
    grpc::ClientContext streamCtx;
    google::protobuf::Empty empty;
    auto stream = stdio->StreamStdio(&streamCtx, empty);
    tfplugin5::GetProviderSchema::Request req;
    tfplugin5::GetProviderSchema::Response resp;
    auto ctx = TestHost::context();
    if (!provider->GetSchema(ctx.get(), req, &resp).ok()) return 1;
    std::this_thread::sleep_for(300ms);  // the stream is open on the plugin's side
    std::_Exit(0);
    return 0;
  });
  EXPECT_EQ(hostProcess.exitCode, 0) << hostProcess.all();
  EXPECT_EQ(host.waitExit(60s), 0) << "the plugin outlived its host's connection";
  EXPECT_FALSE(std::filesystem::exists(host.handshake().address)) << host.handshake().address;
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
  ws.useDevice(sim.caFile(), sim.address());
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

// Terraform is killed while the plugin waits for the device's answer to a create: the plugin
// lets the exchange finish (the answer is read; it has nobody to go to), then exits.
TEST(TfPluginProcessEndE2E, AKilledTerraformsPluginFinishesTheExchangeThenEnds) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  TerraformWorkspace ws;
  useDevice(ws, sim);
  ws.writeConfig(groups(1));
  ASSERT_EQ(ws.init().exitCode, 0);
  sim.fault("POST", kGroupPath, "delay", 3000);

  std::vector<std::string> args = {"apply", "-auto-approve"};
  Child tf = ws.start(args);
  ASSERT_GT(tf.pid, 0);
  ASSERT_TRUE(createsReceived(sim, 1));
  pid_t plugin = pluginOf(tf.pid);
  ASSERT_GT(plugin, 0);
  ASSERT_EQ(::kill(tf.pid, SIGKILL), 0);  // Terraform alone; the plugin is left
  // (Collecting Terraform ends whatever of its process group is left: only after that.)
  EXPECT_TRUE(testsupport::waitUntilGone(plugin, 60s)) << "the plugin outlived Terraform";
  ws.finish(tf, args);
  // The create's answer was read before the plugin ended.
  std::string log = ws.fileLog();
  size_t create = log.find("input payload bytes - {\"service-group\":{\"name\":\"sg1\"}}");
  ASSERT_NE(create, std::string::npos) << log;
  EXPECT_NE(log.find("[INFO] status -200 OK", create), std::string::npos) << log;
  EXPECT_EQ(namesOnDevice(sim), std::set<std::string>{"sg1"});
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
