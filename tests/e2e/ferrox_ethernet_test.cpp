// ferrox_ethernet driven by real Terraform against the device simulator over HTTPS.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

// Ends in a slash, so the tests append the interface number directly: kPath + "2" is the path a
// PUT for ifnum 2 must reach.
constexpr const char* kPath = "/devcfg/v3/interface/ethernet/";

// The smallest interface: only ifnum, address and mask.
constexpr const char* kExampleBlock = R"(
  ethernet_list {
    ifnum = 2
    ip {
      address_list {
        ipv4_address = "10.0.0.2"
        ipv4_netmask = "255.255.255.0"
      }
    }
  })";
// Compared with the received body as plain text, not as parsed JSON, so key order and the absence
// of blanks count. A change to kExampleBlock needs the same change here.
constexpr const char* kExampleBody =
    R"({"ethernet":{"ip":{"address-list":[{"ipv4-address":"10.0.0.2","ipv4-netmask":"255.255.255.0"}]},"ifnum":2}})";

// The interface number is fixed at 1 and only the mtu varies. Calls with 1500 and 9000 therefore
// describe the same interface with different contents, which serves both for an update and for a
// duplicate within one resource.
std::string fullBlock(int mtu) {
  return R"(
  ethernet_list {
    load_interval       = 300
    l3_vlan_fwd_disable = 1
    trap_source         = 1
    flow_control        = 1
    action              = "enable"
    uuid                = "e-uuid"
    ifnum               = 1
    speed               = "1000"
    mtu                 = )" +
         std::to_string(mtu) + R"(
    duplexity           = "full"
    ip {
      uuid = "ip-uuid"
      dhcp = 1
      address_list {
        ipv4_address = "10.0.0.1"
        ipv4_netmask = "255.255.255.0"
      }
      address_list {
        ipv4_address = "10.0.1.1"
        ipv4_netmask = "255.255.0.0"
      }
    }
  })";
}

// The body expected for fullBlock with the same mtu. The keys stand in the order in which they are
// sent, which is not that of the block; speed stays a quoted string while mtu is a bare number.
std::string fullBody(int mtu) {
  return R"({"ethernet":{"trap-source":1,"ip":{"uuid":"ip-uuid","dhcp":1,"address-list":[)"
         R"({"ipv4-address":"10.0.0.1","ipv4-netmask":"255.255.255.0"},)"
         R"({"ipv4-address":"10.0.1.1","ipv4-netmask":"255.255.0.0"}]},"uuid":"e-uuid",)"
         R"("speed":"1000","ifnum":1,"l3-vlan-fwd-disable":1,"duplexity":"full","mtu":)" +
         std::to_string(mtu) + R"(,"load-interval":300,"action":"enable","flow-control":1}})";
}

// These scenarios keep the interfaces as written: without refresh from the device, Read asks
// nothing (the refresh from the device is tested with the other types' adoption).
std::string resource(const std::string& blocks) {
  // The block holds no address, user or password; Env hands the connection to the workspace
  // through useDevice.
  return "provider \"ferrox\" {\n  refresh_from_device = false\n}\n\n"
         "resource \"ferrox_ethernet\" \"eth\" {" +
         blocks + "\n}\n";
}

using Requests = std::vector<std::pair<std::string, std::string>>;  // "METHOD path", body

// The device requests since the last call, login excluded, in a fixed order.
Requests takeRequests(Simulator& sim) {
  Requests out;
  for (const auto& r : sim.requests()) {
    // With logins dropped, an empty expected list means that nothing but a login reached the
    // device.
    if (r.path == "/devcfg/v3/auth") continue;
    out.emplace_back(r.method + " " + r.path, r.body);
  }
  sim.clearRequests();
  // Expected lists must be written in this order too. It is textual, by method and path and then
  // by body: ".../1" comes before ".../2", but ".../10" would as well.
  std::sort(out.begin(), out.end());  // the interfaces are sent in no particular order
  return out;
}

// Looks at the first resource of the root module only, so it suits configurations that hold
// nothing but the ethernet resource.
std::string stateId(TerraformWorkspace& ws) {
  // The last argument turns exceptions off: text that is not JSON gives a discarded value, handled
  // below, instead of ending the test with a throw.
  auto state = nlohmann::json::parse(ws.stateJson(), nullptr, false);
  if (state.is_discarded()) return "<no state>";
  auto resources = state["values"]["root_module"]["resources"];
  if (!resources.is_array() || resources.empty()) return "<none>";
  return resources[0]["values"]["id"].get<std::string>();
}

// A device and a workspace for one scenario. sim is declared first, so it exists before the
// constructor body reads its address and is destroyed after ws.
struct Env {
  Simulator sim;
  TerraformWorkspace ws;
  Env() { ws.useDevice(sim.caFile(), sim.address()); }
};

// One step of a scenario: a configuration, a command, and what the device must have received.
struct Step {
  const char* name;
  std::string config;
  enum { Apply, Plan, Destroy } command;
  // For Plan, true means more than a run without error: the plan must also find nothing to change.
  bool succeeds;
  // Compared in full even when the command fails, so an empty list asserts that the refusal came
  // before any PUT.
  Requests requests;
  std::string id;        // the recorded identity afterwards ("" = not checked)
  std::string mentions;  // a text the command's output holds ("" = not checked)
};

// The steps share one workspace and one device, so each starts from the state its predecessor left
// and their order matters. The caller must have run init before.
void runSteps(Env& env, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    env.ws.writeConfig(s.config);
    // Discards requests left from setup or from commands run between two calls, so the comparison
    // below sees this step's alone.
    takeRequests(env.sim);
    RunResult r;
    int detailed = -1;
    switch (s.command) {
      case Step::Apply:
        r = env.ws.apply();
        break;
      case Step::Plan:
        r = env.ws.plan(&detailed);
        break;
      case Step::Destroy:
        r = env.ws.destroy();
        break;
    }
    std::string output = r.out + r.err;
    // Plan's detailed code tells "no change" (0) from "changes" (2).
    if (s.command == Step::Plan && s.succeeds) {
      EXPECT_EQ(detailed, 0) << output;  // no change
    } else {
      EXPECT_EQ(r.exitCode == 0, s.succeeds) << output;
    }
    EXPECT_EQ(takeRequests(env.sim), s.requests);
    if (!s.id.empty()) {
      EXPECT_EQ(stateId(env.ws), s.id);
    }
    if (!s.mentions.empty()) {
      EXPECT_NE(output.find(s.mentions), std::string::npos) << output;
    }
  }
}

TEST(FerroxEthernetE2E, Lifecycle) {
  TERRAFORM_OR_SKIP();
  Env env;
  const std::string two = resource(fullBlock(1500) + kExampleBlock);
  env.ws.writeConfig(two);
  ASSERT_EQ(env.ws.init().exitCode, 0);
  runSteps(env,
           {
               {"create sends one PUT per interface",
                two,
                Step::Apply,
                true,
                {{"PUT " + std::string(kPath) + "1", fullBody(1500)},
                 {"PUT " + std::string(kPath) + "2", kExampleBody}},
                "1,2"},
               {"a second plan has no change and asks nothing", two, Step::Plan, true, {}, "1,2"},
           });

  // The file log of the create's apply holds the quoted lines in order.
  {
    // The log is read after a create of interface 2 alone, so its payload line must hold
    // kExampleBody.
    SCOPED_TRACE("file log of the create");
    env.ws.writeConfig(resource(kExampleBlock));
    // Without this destroy the resource would still be recorded and the apply would update it, not
    // create it.
    ASSERT_EQ(env.ws.destroy().exitCode, 0);
    ASSERT_EQ(env.ws.apply().exitCode, 0);
    takeRequests(env.sim);
    const std::string log = env.ws.fileLog();
    size_t at = 0;
    for (const std::string& line : std::vector<std::string>{
             "[INFO] Creating ip (Inside resourceIPCreate    \n",
             "[INFO] received V from method data to ip --\n", "[INFO] Iteration - 2\n",
             "[INFO] Headers - application/json,application/json\n",
             std::string("[INFO] input payload bytes - ") + kExampleBody, "[INFO] inside do http",
             "[INFO] status -200 OK", "HTTP Response - "}) {
      // The search resumes behind the previous match, so other lines may stand between these, but
      // one that occurs only earlier counts as missing.
      size_t found = log.find(line, at);
      ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << log;
      at = found + line.size();
    }
  }

  runSteps(
      env,
      {
          {"an update sends every interface again",
           resource(fullBlock(9000) + kExampleBlock),
           Step::Apply,
           true,
           {{"PUT " + std::string(kPath) + "1", fullBody(9000)},
            {"PUT " + std::string(kPath) + "2", kExampleBody}},
           "1,2"},
          {"one interface given twice is refused before anything is sent",
           resource(fullBlock(1500) + kExampleBlock + fullBlock(9000)),
           Step::Apply,
           false,
           {},
           "1,2",
           "Error: Duplicate ethernet interface 1"},
          {"an unset ifnum is interface 0",
           resource(R"(
  ethernet_list {
    mtu = 1400
    ip {
      address_list {
        ipv4_address = "10.0.0.9"
        ipv4_netmask = "255.0.0.0"
      }
    }
  })"),
           Step::Apply,
           true,
           {{"PUT " + std::string(kPath) + "0",
             R"({"ethernet":{"ip":{"address-list":[{"ipv4-address":"10.0.0.9","ipv4-netmask":"255.0.0.0"}]},"mtu":1400}})"}},
           "0"},
          {"two ip blocks are rejected at plan time",
           resource(R"(
  ethernet_list {
    ifnum = 1
    ip {
      address_list {
        ipv4_address = "10.0.0.1"
      }
    }
    ip {
      address_list {
        ipv4_address = "10.0.0.2"
      }
    }
  })"),
           Step::Plan,
           false,
           {},
           "0"},
          {"delete only forgets, with a warning",
           resource(kExampleBlock),
           Step::Destroy,
           true,
           {},
           "<none>",
           "Ethernet interfaces keep their settings"},
      });
}

// An interface number that is known only at apply time (it comes from another resource) is
// not refused at plan time; when it turns out to repeat another, the apply refuses it before
// sending anything, and nothing is recorded.
TEST(FerroxEthernetE2E, InterfaceNumbersKnownOnlyAtApply) {
  TERRAFORM_OR_SKIP();
  // The output of a terraform_data resource is unknown until it is created, so the plan cannot
  // compare this ifnum with the 2 in kExampleBlock. Input 1 gives interfaces 1 and 2; input 2
  // gives 2 twice.
  const std::string blocks = R"(
  ethernet_list {
    ifnum = terraform_data.n.output
    ip {
      address_list {
        ipv4_address = "10.0.0.1"
        ipv4_netmask = "255.255.255.0"
      }
    }
  })" + std::string(kExampleBlock);
  for (int number : {1, 2}) {
    SCOPED_TRACE(number);
    // A new device and state for each number, so the second run is a create as well.
    Env env;
    env.ws.writeConfig(resource(blocks) + "\nresource \"terraform_data\" \"n\" {\n  input = " +
                       std::to_string(number) + "\n}\n");
    ASSERT_EQ(env.ws.init().exitCode, 0);
    int detailed = -1;
    RunResult r = env.ws.plan(&detailed);
    EXPECT_EQ(detailed, 2) << r.out << r.err;  // changes planned, nothing refused
    takeRequests(env.sim);
    r = env.ws.apply();
    const std::string output = r.out + r.err;
    const bool repeated = number == 2;
    EXPECT_EQ(r.exitCode, repeated ? 1 : 0) << output;
    if (repeated) {
      EXPECT_NE(output.find("Error: Duplicate ethernet interface 2"), std::string::npos) << output;
      EXPECT_EQ(takeRequests(env.sim), Requests{});
      // Searches the raw state for the type, because terraform_data.n may be recorded although the
      // ethernet resource is not; stateId would read whichever comes first.
      EXPECT_EQ(env.ws.stateJson().find("ferrox_ethernet"), std::string::npos);
    } else {
      Requests sent = takeRequests(env.sim);
      // Stops the test here on a wrong count, since the lines below index both entries.
      ASSERT_EQ(sent.size(), 2u) << output;
      EXPECT_EQ(sent[0].first, "PUT " + std::string(kPath) + "1");
      EXPECT_EQ(sent[1], (std::pair<std::string, std::string>{"PUT " + std::string(kPath) + "2",
                                                              kExampleBody}));
    }
  }
}

TEST(FerroxEthernetE2E, FailedPutsAreReportedAfterEveryInterfaceWasTried) {
  TERRAFORM_OR_SKIP();
  Env env;
  const std::string two = resource(fullBlock(1500) + kExampleBlock);
  env.ws.writeConfig(two);
  ASSERT_EQ(env.ws.init().exitCode, 0);
  const Requests both = {{"PUT " + std::string(kPath) + "1", fullBody(1500)},
                         {"PUT " + std::string(kPath) + "2", kExampleBody}};
  // Expected to hit one PUT only: the second step sends the same request with no fault cleared and
  // must succeed.
  env.sim.fault("PUT", std::string(kPath) + "2", "status", 500);
  // The failed create still records "1,2". Terraform marks such a resource as tainted and replaces
  // it at the next apply; as delete sends nothing, only the two PUTs are seen.
  runSteps(env, {
                    {"create: interface 2 refused", two, Step::Apply, false, both, "1,2",
                     "Unable to create ethernet interface 2"},
                    {"the next apply sends both again", two, Step::Apply, true, both, "1,2"},
                });
  // This time the first interface fails, and the PUT for interface 2 is still expected.
  env.sim.fault("PUT", std::string(kPath) + "1", "drop");
  const std::string changed = resource(fullBlock(9000) + kExampleBlock);
  runSteps(env, {
                    {"update: interface 1 unreachable",
                     changed,
                     Step::Apply,
                     false,
                     {{"PUT " + std::string(kPath) + "1", fullBody(9000)},
                      {"PUT " + std::string(kPath) + "2", kExampleBody}},
                     "1,2",
                     "Unable to update ethernet interface 1"},
                });
  // The failed update kept the prior state: the change is still planned.
  int detailed = -1;
  // Refresh is off, so the plan compares the configuration with the recorded state alone. Had the
  // failed apply recorded mtu 9000, the code would be 0.
  env.ws.plan(&detailed);
  EXPECT_EQ(detailed, 2);
}

}  // namespace
