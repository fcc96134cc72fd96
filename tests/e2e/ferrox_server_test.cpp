// ferrox_server end to end: real Terraform drives the provider against the device simulator over
// HTTPS, through the life of one real server (create, no-change plan, update, rename, refresh
// after removal and while the device fails, delete), with the exact requests the device sees.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_checks.h"
#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using testsupport::expectInOrder;
using testsupport::RunResult;
using testsupport::SimRequest;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

const char* const kCollection = "/devcfg/v3/slb/server";

std::string providerBlock(const Simulator& sim) {
  return "provider \"ferrox\" {\n  address  = \"" + sim.address() +
         "\"\n  username = \"admin\"\n  password = \"secret\"\n}\n";
}

// The examples of a port, an alternate port, an alternate server and counters.
const char* const kServer = R"(
resource "ferrox_server" "web" {
  name   = "%NAME%"
  host   = "10.0.0.5"
  weight = %WEIGHT%
  port_list {
    port_number = 80
    protocol    = "tcp"
    alternate_port {
      alternate             = 2
      alternate_name        = "s2"
      alternate_server_port = 8080
    }
    sampling_enable {}
  }
  alternate_server {
    alternate      = 2
    alternate_name = "s2"
  }
  sampling_enable {
    counters1 = "all"
  }
}
)";

std::string serverConfig(const std::string& name, int weight) {
  std::string c = kServer;
  c.replace(c.find("%NAME%"), 6, name);
  c.replace(c.find("%WEIGHT%"), 8, std::to_string(weight));
  return c;
}

std::string serverBody(const std::string& name, int weight) {
  return R"({"server":{"port-list":[{"protocol":"tcp","sampling-enable":[{}],)"
         R"("alternate-port":[{"alternate-name":"s2","alternate":2,"alternate-server-port":8080}],)"
         R"("port-number":80}],"weight":)" +
         std::to_string(weight) +
         R"(,"alternate-server":[{"alternate-name":"s2","alternate":2}],"host":"10.0.0.5",)"
         R"("name":")" +
         name + R"(","sampling-enable":[{"counters1":"all"}]}})";
}

// The device requests of one run, login left out, as "METHOD path".
std::vector<std::string> objectRequests(const Simulator& sim) {
  return testsupport::requestsUnder(sim, kCollection);
}

std::string bodyOf(const Simulator& sim, const std::string& method) {
  for (const SimRequest& r : sim.requests()) {
    if (r.method == method && r.path.rfind(kCollection, 0) == 0) return r.body;
  }
  return "";
}

// The recorded ferrox_server with this id (its "values", "tainted", ...), or null.
nlohmann::json recorded(TerraformWorkspace& ws, const std::string& id) {
  auto state = nlohmann::json::parse(ws.stateJson(), nullptr, false);
  if (state.is_discarded()) return nullptr;
  for (const auto& r : state["values"]["root_module"]["resources"]) {
    if (r["type"] == "ferrox_server" && r["values"]["id"] == id) return r;
  }
  return nullptr;
}

bool stateHolds(TerraformWorkspace& ws, const std::string& id) {
  return !recorded(ws, id).is_null();
}

bool taintedIn(TerraformWorkspace& ws, const std::string& id) {
  nlohmann::json r = recorded(ws, id);
  return r.is_object() && r.value("tainted", false);
}

class FerroxServerE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TERRAFORM_OR_SKIP();
    sim_ = std::make_unique<Simulator>();
    ws_ = std::make_unique<TerraformWorkspace>();
    ws_->setEnv("SSL_CERT_FILE", sim_->caFile());
  }
  void write(const std::string& resources) { ws_->writeConfig(providerBlock(*sim_) + resources); }
  RunResult apply() {
    sim_->clearRequests();
    return ws_->apply();
  }

  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<TerraformWorkspace> ws_;
};

TEST_F(FerroxServerE2E, LifeOfARealServer) {
  write(serverConfig("s1", 3));
  ASSERT_EQ(ws_->init().exitCode, 0);

  // Create: one POST of the whole document, then the read-back.
  RunResult r = apply();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(objectRequests(*sim_), (std::vector<std::string>{"POST /devcfg/v3/slb/server",
                                                             "GET /devcfg/v3/slb/server/s1"}));
  EXPECT_EQ(bodyOf(*sim_, "POST"), serverBody("s1", 3));
  EXPECT_TRUE(stateHolds(*ws_, "s1"));
  expectInOrder(ws_->fileLog(),
                {"[INFO] Creating Server (Inside resourceServerCreate    s1\n",
                 "[INFO] received V from method data to sg --s1\n",
                 "[INFO] input payload bytes - " + serverBody("s1", 3) + "\n",
                 "[INFO] inside do http\n", "[INFO] status -200 OK\n",
                 "response Body: ", "[INFO] Reading Server (Inside resourceServerRead)\n",
                 "[INFO] Fetching service Reads1\n", "[INFO] inside do http\n",
                 "[INFO] status -200 OK\n", "[INFO] GET REQ RES.......................... {{"});

  int code = -1;
  r = ws_->plan(&code);
  EXPECT_EQ(code, 0) << r.out << r.err;

  // Update in place: a PUT to the server's own path.
  write(serverConfig("s1", 7));
  r = apply();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(objectRequests(*sim_), (std::vector<std::string>{"GET /devcfg/v3/slb/server/s1",
                                                             "PUT /devcfg/v3/slb/server/s1",
                                                             "GET /devcfg/v3/slb/server/s1"}));
  EXPECT_EQ(bodyOf(*sim_, "PUT"), serverBody("s1", 7));
  EXPECT_NE(ws_->fileLog().find("[INFO] received V  --s1\n"), std::string::npos);

  // A rename replaces: the old server is deleted, the new one created; a name with "/" stays
  // one path segment.
  write(serverConfig("web/1", 7));
  r = ws_->plan(&code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(r.out.find("must be replaced"), std::string::npos) << r.out;
  r = apply();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(objectRequests(*sim_),
            (std::vector<std::string>{
                "GET /devcfg/v3/slb/server/s1", "DELETE /devcfg/v3/slb/server/s1",
                "POST /devcfg/v3/slb/server", "GET /devcfg/v3/slb/server/web%2F1"}));
  EXPECT_TRUE(sim_->object("slb/server", "s1").is_null());
  EXPECT_FALSE(sim_->object("slb/server", "web/1").is_null());
  EXPECT_TRUE(stateHolds(*ws_, "web/1"));

  // A refresh while the device fails or answers garbage: an error, and the state stays.
  for (const auto& [mode, arg] :
       std::vector<std::pair<std::string, int>>{{"status", 500}, {"drop", 0}, {"html", 0}}) {
    sim_->fault("GET", kCollection, mode, arg, 1);
    r = ws_->run({"apply", "-refresh-only", "-auto-approve"});
    EXPECT_EQ(r.exitCode, 1) << mode << r.out;
    EXPECT_NE(r.err.find("Unable to read server web/1"), std::string::npos) << mode << r.err;
    EXPECT_TRUE(stateHolds(*ws_, "web/1")) << mode;
  }

  // Removed on the device by other means: the refresh finds it gone and plans a create.
  sim_->deleteObject("slb/server", "web/1");
  r = ws_->plan(&code);
  EXPECT_EQ(code, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("will be created"), std::string::npos) << r.out;
  r = apply();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  // A delete the device refuses: an error, the state stays.
  sim_->fault("DELETE", kCollection, "status", 500, 1);
  r = ws_->destroy();
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Unable to delete server web/1"), std::string::npos) << r.err;
  EXPECT_TRUE(stateHolds(*ws_, "web/1"));

  // Delete.
  sim_->clearRequests();
  r = ws_->destroy();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(objectRequests(*sim_).back(), "DELETE /devcfg/v3/slb/server/web%2F1");
  EXPECT_TRUE(sim_->object("slb/server", "web/1").is_null());
  EXPECT_FALSE(stateHolds(*ws_, "web/1"));
}

TEST_F(FerroxServerE2E, FailedCreatesAndDeleteOfMissingServer) {
  write(serverConfig("s1", 3));
  ASSERT_EQ(ws_->init().exitCode, 0);

  // A create the device refuses records nothing.
  sim_->fault("POST", kCollection, "status", 400, 1);
  RunResult r = apply();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Unable to create server s1"), std::string::npos) << r.err;
  EXPECT_FALSE(stateHolds(*ws_, "s1"));

  // A create the device accepted but that cannot be read back (500) is recorded untainted with
  // a warning: the device holds it, and the next apply only reads it again.
  sim_->fault("GET", kCollection, "status", 500, 1);
  r = apply();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("The device created server s1, but reading it back failed"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("500"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(stateHolds(*ws_, "s1"));
  EXPECT_FALSE(taintedIn(*ws_, "s1")) << ws_->stateJson();

  r = apply();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(objectRequests(*sim_), (std::vector<std::string>{"GET /devcfg/v3/slb/server/s1"}));
  EXPECT_TRUE(stateHolds(*ws_, "s1"));
  EXPECT_FALSE(taintedIn(*ws_, "s1"));

  // Deleting a server the device no longer has is no error.
  sim_->deleteObject("slb/server", "s1");
  sim_->clearRequests();
  r = ws_->run({"destroy", "-auto-approve", "-refresh=false"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(objectRequests(*sim_), std::vector<std::string>{"DELETE /devcfg/v3/slb/server/s1"});
  EXPECT_FALSE(stateHolds(*ws_, "s1"));

  // Without a name nothing is sent.
  write("resource \"ferrox_server\" \"nameless\" {\n  host = \"10.0.0.9\"\n}\n");
  sim_->clearRequests();
  int code = -1;
  r = ws_->plan(&code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(r.err.find("Missing server name"), std::string::npos) << r.err;
  EXPECT_TRUE(objectRequests(*sim_).empty());
}

}  // namespace
