// ferrox_service_group driven by real Terraform through the real plugin against the device
// simulator over HTTPS: the life of one service group, the bodies the device receives, the
// trace lines of a create, and the device's failures.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_checks.h"
#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using nlohmann::json;
using testsupport::expectInOrder;
using testsupport::RunResult;
using testsupport::SimRequest;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

const char* const kCollection = "/devcfg/v3/slb/service-group";

std::string config(const std::string& name, int connRate) {
  return R"(
resource "ferrox_service_group" "g" {
  name      = ")" +
         name + R"("
  conn_rate = )" +
         std::to_string(connRate) + R"(
  lb_method = "round-robin"
  member_list {
    name = "s1"
    port = 80
    sampling_enable {
      counters1 = "curr_conn"
    }
  }
  member_list {
    name = "s2"
    port = 8080
  }
  priorities {
    priority = 3
  }
}
)";
}

std::string body(const std::string& name, int connRate) {
  return R"({"service-group":{"conn-rate":)" + std::to_string(connRate) +
         R"(,"priorities":[{"priority":3}],"member-list":[{"sampling-enable":[{"counters1":"curr_conn"}],"name":"s1","port":80},{"name":"s2","port":8080}],"lb-method":"round-robin","name":")" +
         name + R"("}})";
}

// The service-group requests the device received ("POST /devcfg/v3/slb/service-group").
std::vector<std::string> calls(const Simulator& sim) {
  return testsupport::requestsUnder(sim, kCollection);
}

std::vector<std::string> bodies(const Simulator& sim, const std::string& method) {
  std::vector<std::string> out;
  for (const SimRequest& r : sim.requests()) {
    if (r.method == method && r.path.rfind(kCollection, 0) == 0) out.push_back(r.body);
  }
  return out;
}

// The resource's "id" in the state, or "" when the state holds no service group.
std::string stateId(TerraformWorkspace& ws) {
  json state = json::parse(ws.stateJson(), nullptr, false);
  if (state.is_discarded()) return "";
  const json resources = state.is_object() ? state.value("values", json::object())
                                                 .value("root_module", json::object())
                                                 .value("resources", json::array())
                                           : json::array();
  for (const auto& r : resources) {
    if (r.value("address", "") == "ferrox_service_group.g") {
      return r.value("values", json::object()).value("id", "");
    }
  }
  return "";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FerroxServiceGroupE2E : public testing::Test {
 protected:
  void SetUp() override {
    TERRAFORM_OR_SKIP();
    sim_ = std::make_unique<Simulator>();
    ws_ = std::make_unique<TerraformWorkspace>();
    ws_->useDevice(sim_->caFile(), sim_->address());
    ws_->writeConfig(config("sg1", 5));
    RunResult init = ws_->init();
    ASSERT_EQ(init.exitCode, 0) << init.out << init.err;
  }

  RunResult applyOk() {
    RunResult r = ws_->apply();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r;
  }
  int planCode() {
    int code = -1;
    ws_->plan(&code);
    return code;
  }

  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<TerraformWorkspace> ws_;
};

// Create, no-change plan, update, rename, drift, delete: requests, bodies and state.
TEST_F(FerroxServiceGroupE2E, LifeOfAServiceGroup) {
  // Create: one POST with the exact body, then the read-back.
  applyOk();
  EXPECT_EQ(bodies(*sim_, "POST"), std::vector<std::string>{body("sg1", 5)});
  EXPECT_EQ(calls(*sim_), (std::vector<std::string>{"POST /devcfg/v3/slb/service-group",
                                                    "GET /devcfg/v3/slb/service-group/sg1"}));
  expectInOrder(ws_->fileLog(),
                {"[INFO] Creating service group   (Inside resourceServiceGroupCreate    sg1\n",
                 "[INFO] received V from method data to sg --sg1,--\n",
                 "[INFO] input payload bytes - " + body("sg1", 5) + "\n", "[INFO] inside do http\n",
                 "[INFO] status -200 OK\n", "response Body: ",
                 "[INFO] Reading service group (Inside resourceServiceGroupRead)\n",
                 "[INFO] Fetching service group Readsg1\n", "[INFO] inside do http\n",
                 "[INFO] status -200 OK\n", "[INFO] GET REQ RES.......................... {"});
  EXPECT_EQ(stateId(*ws_), "sg1");
  EXPECT_FALSE(sim_->object("slb/service-group", "sg1").is_null());

  // Nothing changed: the plan is empty.
  EXPECT_EQ(planCode(), 0);

  // Update in place: one PUT to the name's path.
  ws_->writeConfig(config("sg1", 6));
  sim_->clearRequests();
  applyOk();
  EXPECT_EQ(bodies(*sim_, "PUT"), std::vector<std::string>{body("sg1", 6)});
  expectInOrder(ws_->fileLog(),
                {"[INFO] Modifying service group   (Inside resourceServiceGroupUpdate    sg1\n",
                 "[INFO] received V from method data to sg --sg1\n", "[INFO] received V  --sg1\n",
                 "[INFO] input payload bytes - " + body("sg1", 6) + "\n",
                 "[INFO] Reading service group (Inside resourceServiceGroupRead)\n"});
  EXPECT_EQ(calls(*sim_), (std::vector<std::string>{"GET /devcfg/v3/slb/service-group/sg1",
                                                    "PUT /devcfg/v3/slb/service-group/sg1",
                                                    "GET /devcfg/v3/slb/service-group/sg1"}));

  // A rename replaces: the old name is deleted, the new one created; its path is encoded.
  ws_->writeConfig(config("sg2/a b", 6));
  sim_->clearRequests();
  applyOk();
  EXPECT_EQ(
      calls(*sim_),
      (std::vector<std::string>{
          "GET /devcfg/v3/slb/service-group/sg1", "DELETE /devcfg/v3/slb/service-group/sg1",
          "POST /devcfg/v3/slb/service-group", "GET /devcfg/v3/slb/service-group/sg2%2Fa%20b"}));
  EXPECT_EQ(bodies(*sim_, "POST"), std::vector<std::string>{body("sg2/a b", 6)});
  EXPECT_TRUE(sim_->object("slb/service-group", "sg1").is_null());
  EXPECT_FALSE(sim_->object("slb/service-group", "sg2/a b").is_null());
  EXPECT_EQ(stateId(*ws_), "sg2/a b");

  // Removed on the device: the refresh finds it gone and the plan creates it again.
  sim_->deleteObject("slb/service-group", "sg2/a b");
  EXPECT_EQ(planCode(), 2);
  applyOk();
  EXPECT_FALSE(sim_->object("slb/service-group", "sg2/a b").is_null());

  // Destroy: one DELETE; the device no longer holds it.
  sim_->clearRequests();
  RunResult destroyed = ws_->destroy();
  ASSERT_EQ(destroyed.exitCode, 0) << destroyed.out << destroyed.err;
  EXPECT_EQ(calls(*sim_),
            (std::vector<std::string>{"GET /devcfg/v3/slb/service-group/sg2%2Fa%20b",
                                      "DELETE /devcfg/v3/slb/service-group/sg2%2Fa%20b"}));
  EXPECT_TRUE(sim_->object("slb/service-group", "sg2/a b").is_null());
  EXPECT_EQ(stateId(*ws_), "");
}

// The device's failures reach the user as errors, and the state stays what it was.
TEST_F(FerroxServiceGroupE2E, DeviceFailuresKeepTheState) {
  // A create the device rejects records nothing.
  sim_->fault("POST", kCollection, "status", 400);
  RunResult rejected = ws_->apply();
  EXPECT_NE(rejected.exitCode, 0);
  EXPECT_NE(rejected.err.find("Unable to create service group sg1"), std::string::npos)
      << rejected.err;
  EXPECT_EQ(stateId(*ws_), "");

  // An accepted create whose read-back finds nothing is recorded with the error (tainted), so
  // the next apply replaces it.
  sim_->fault("GET", kCollection, "status", 404);
  RunResult unread = ws_->apply();
  EXPECT_NE(unread.exitCode, 0);
  EXPECT_NE(unread.err.find("Unable to create service group sg1"), std::string::npos) << unread.err;
  EXPECT_EQ(stateId(*ws_), "sg1");
  EXPECT_NE(ws_->stateJson().find(R"("tainted":true)"), std::string::npos);
  sim_->clearRequests();
  applyOk();
  EXPECT_EQ(calls(*sim_),
            (std::vector<std::string>{
                "GET /devcfg/v3/slb/service-group/sg1", "DELETE /devcfg/v3/slb/service-group/sg1",
                "POST /devcfg/v3/slb/service-group", "GET /devcfg/v3/slb/service-group/sg1"}));
  ASSERT_EQ(stateId(*ws_), "sg1");

  // A refresh while the device fails or answers garbage is an error; the state stays.
  const std::pair<const char*, int> faults[] = {{"status", 500}, {"html", 200}, {"drop", 0}};
  for (const auto& [mode, arg] : faults) {
    sim_->fault("GET", kCollection, mode, arg);
    int code = -1;
    RunResult r = ws_->plan(&code);
    EXPECT_EQ(code, 1) << mode << r.out << r.err;
    EXPECT_NE(r.err.find("Unable to read service group sg1"), std::string::npos) << mode << r.err;
    EXPECT_EQ(stateId(*ws_), "sg1") << mode;
  }

  // An update the device rejects is an error; the next plan proposes it again.
  ws_->writeConfig(config("sg1", 9));
  sim_->fault("PUT", kCollection, "status", 500);
  RunResult update = ws_->apply();
  EXPECT_NE(update.exitCode, 0);
  EXPECT_NE(update.err.find("Unable to update service group sg1"), std::string::npos) << update.err;
  EXPECT_EQ(planCode(), 2);
  ws_->writeConfig(config("sg1", 5));

  // A delete the device refuses is an error; the object stays in the state. Terraform's own
  // log shows the provider's standard-error line.
  sim_->fault("DELETE", kCollection, "status", 500);
  ws_->setEnv("TF_LOG", "DEBUG");
  ws_->setEnv("TF_LOG_PATH", ws_->dir() + "/terraform.log");
  RunResult refused = ws_->destroy();
  ws_->unsetEnv("TF_LOG");
  ws_->unsetEnv("TF_LOG_PATH");
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find("Unable to delete service group sg1"), std::string::npos)
      << refused.err;
  EXPECT_NE(readFile(ws_->dir() + "/terraform.log")
                .find("[ERROR] Unable to Delete service group  (sg1) (The device answered 500 "
                      "Internal Server Error: Simulated failure)"),
            std::string::npos);
  EXPECT_EQ(stateId(*ws_), "sg1");

  // Deleting what the device no longer holds (404) succeeds.
  sim_->deleteObject("slb/service-group", "sg1");
  sim_->clearRequests();
  RunResult gone = ws_->run({"destroy", "-auto-approve", "-refresh=false"});
  EXPECT_EQ(gone.exitCode, 0) << gone.out << gone.err;
  EXPECT_EQ(calls(*sim_), std::vector<std::string>{"DELETE /devcfg/v3/slb/service-group/sg1"});
  EXPECT_EQ(stateId(*ws_), "");
}

// Without a name nothing is planned and nothing is sent.
TEST_F(FerroxServiceGroupE2E, NameIsRequired) {
  ws_->writeConfig(R"(
resource "ferrox_service_group" "g" {
  conn_rate = 5
}
)");
  sim_->clearRequests();
  int code = -1;
  RunResult r = ws_->plan(&code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(r.err.find("Missing service group name"), std::string::npos) << r.err;
  EXPECT_TRUE(calls(*sim_).empty());
}

}  // namespace
