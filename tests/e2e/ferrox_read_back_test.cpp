// The read-back after a create or update the device accepted, for every resource type that has
// one, under real Terraform against the simulator: a read-back that fails for a reason other
// than 404 leaves the object recorded (untainted after a create, with the new settings after an
// update) with a warning naming the failure: the device holds it, and the next plan, with or
// without a refresh, neither replaces nor changes it. A read-back after a create that finds
// nothing (404) leaves it recorded tainted with an error.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using nlohmann::json;
using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

struct Type {
  const char* name;        // the test's name
  const char* resource;    // the resource block
  const char* collection;  // the simulator's collection of the object
  const char* id;          // the object's identity there
  const char* getPath;     // the prefix of the read-back GET
  const char* object;      // as the diagnostics name it
  const char* updated;     // the resource block with one setting changed in place
  const char* stateText;   // that setting as the state's JSON holds it
  const char* deviceText;  // and as the device's document holds it
};

const Type kTypes[] = {
    {"VirtualServer", R"(resource "ferrox_virtual_server" "o" {
  name       = "vs1"
  ip_address = "10.0.0.10"
})",
     "slb/virtual-server", "vs1", "/devcfg/v3/slb/virtual-server/vs1", "virtual server vs1",
     R"(resource "ferrox_virtual_server" "o" {
  name       = "vs1"
  ip_address = "10.0.0.11"
})",
     R"("10.0.0.11")", R"("10.0.0.11")"},
    {"ServiceGroup", R"(resource "ferrox_service_group" "o" {
  name = "sg1"
})",
     "slb/service-group", "sg1", "/devcfg/v3/slb/service-group/sg1", "service group sg1",
     R"(resource "ferrox_service_group" "o" {
  name      = "sg1"
  lb_method = "least-connection"
})",
     R"("least-connection")", R"("least-connection")"},
    {"Server", R"(resource "ferrox_server" "o" {
  name = "s1"
  host = "10.0.0.5"
})",
     "slb/server", "s1", "/devcfg/v3/slb/server/s1", "server s1",
     R"(resource "ferrox_server" "o" {
  name   = "s1"
  host   = "10.0.0.5"
  weight = 3
})",
     R"("weight":3)", R"("weight":3)"},
    {"RibRoute", R"(resource "ferrox_rib_route" "o" {
  ip_dest_addr = "10.1.1.0"
  ip_mask      = "24"
  ip_nexthop_ipv4 {
    ip_next_hop         = "10.0.0.1"
    distance_nexthop_ip = 1
  }
})",
     "ip/route/rib", "10.1.1.0+/24", "/devcfg/v3/ip/route/rib/10.1.1.0", "route 10.1.1.0+/24",
     R"(resource "ferrox_rib_route" "o" {
  ip_dest_addr = "10.1.1.0"
  ip_mask      = "24"
  ip_nexthop_ipv4 {
    ip_next_hop         = "10.0.0.1"
    distance_nexthop_ip = 2
  }
})",
     R"("distance_nexthop_ip":2)", R"("distance-nexthop-ip":2)"},
};

void PrintTo(const Type& type, std::ostream* os) { *os << type.name; }

struct Failure {
  const char* name;
  json fault;          // the simulator fault of the read-back GET (method and path added)
  const char* reason;  // how the warning names the failure
};

const Failure kFailures[] = {
    {"503", {{"mode", "status"}, {"arg", 503}}, "503 Service Unavailable"},
    {"dropped", {{"mode", "drop"}}, "reply was lost"},
    {"not JSON", {{"mode", "html"}}, "not the expected document"},
};

json recorded(TerraformWorkspace& ws) {
  json state = json::parse(ws.stateJson(), nullptr, false);
  if (!state.is_object()) return nullptr;
  json resources = state.value("values", json::object())
                       .value("root_module", json::object())
                       .value("resources", json::array());
  return resources.empty() ? json(nullptr) : resources[0];
}

std::string flat(const RunResult& r) {
  std::string all = r.out + r.err;  // Terraform wraps long lines: each break as a blank
  for (char& ch : all) ch = ch == '\n' ? ' ' : ch;
  return all;
}

class FerroxReadBackE2E : public testing::TestWithParam<Type> {
 protected:
  void SetUp() override { TERRAFORM_OR_SKIP(); }

  // A fresh device and workspace with `type`'s configuration, initialised.
  void start(const Type& type) {
    sim_ = std::make_unique<Simulator>();
    ws_ = std::make_unique<TerraformWorkspace>();
    ws_->setEnv("SSL_CERT_FILE", sim_->caFile());
    configure(type.resource);
    RunResult init = ws_->init();
    ASSERT_EQ(init.exitCode, 0) << init.out << init.err;
  }

  // The next read-back of the object fails as `failure` says.
  void failNextReadBack(const Type& type, const Failure& failure) {
    json fault = failure.fault;
    fault.update({{"method", "GET"}, {"path", type.getPath}, {"count", 1}});
    sim_->addFault(fault);
  }

  // An apply that succeeded with the one warning "The device <verb> <object>, but reading it
  // back failed", naming the failure.
  static void expectReadBackWarning(const RunResult& r, const std::string& verb, const Type& type,
                                    const Failure& failure) {
    const std::string all = flat(r);
    EXPECT_EQ(r.exitCode, 0) << all;
    EXPECT_NE(all.find("Warning: The device " + verb + " " + type.object +
                       ", but reading it back failed"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find(failure.reason), std::string::npos) << all;
    EXPECT_EQ(all.find("Error:"), std::string::npos) << all;
  }

  void configure(const std::string& resource) {
    ws_->writeConfig("provider \"ferrox\" {\n  address  = \"" + sim_->address() +
                     "\"\n  username = \"admin\"\n  password = \"secret\"\n}\n" + resource + "\n");
  }

  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<TerraformWorkspace> ws_;
};

TEST_P(FerroxReadBackE2E, FailedReadBackKeepsTheObjectUntainted) {
  const Type& type = GetParam();
  for (const Failure& failure : kFailures) {
    SCOPED_TRACE(std::string("read-back ") + failure.name);
    start(type);
    failNextReadBack(type, failure);
    RunResult r = ws_->apply();
    expectReadBackWarning(r, "created", type, failure);

    // Recorded, untainted, and held by the device.
    json res = recorded(*ws_);
    ASSERT_TRUE(res.is_object()) << ws_->stateJson();
    EXPECT_FALSE(res.value("tainted", false)) << res.dump();
    EXPECT_FALSE(sim_->object(type.collection, type.id).is_null());

    // The next plan reads it again and has nothing to do.
    int code = -1;
    r = ws_->plan(&code);
    EXPECT_EQ(code, 0) << r.out << r.err;
  }
}

TEST_P(FerroxReadBackE2E, ReadBackThatFindsNothingTaints) {
  const Type& type = GetParam();
  start(type);
  sim_->addFault(
      {{"method", "GET"}, {"path", type.getPath}, {"mode", "status"}, {"arg", 404}, {"count", 1}});
  RunResult r = ws_->apply();
  const std::string all = flat(r);
  EXPECT_EQ(r.exitCode, 1) << all;
  EXPECT_NE(all.find("Error: Unable to create " + std::string(type.object)), std::string::npos)
      << all;
  json res = recorded(*ws_);
  ASSERT_TRUE(res.is_object()) << ws_->stateJson();
  EXPECT_TRUE(res.value("tainted", false)) << res.dump();
}

TEST_P(FerroxReadBackE2E, FailedReadBackAfterAnUpdateRecordsTheNewSettings) {
  const Type& type = GetParam();
  for (const Failure& failure : kFailures) {
    SCOPED_TRACE(std::string("read-back ") + failure.name);
    start(type);
    RunResult r = ws_->apply();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    configure(type.updated);
    failNextReadBack(type, failure);
    // Without a refresh, the one GET of the apply is the update's read-back.
    r = ws_->run({"apply", "-auto-approve", "-refresh=false"});
    expectReadBackWarning(r, "updated", type, failure);

    // The state and the device both hold the new setting.
    json res = recorded(*ws_);
    ASSERT_TRUE(res.is_object()) << ws_->stateJson();
    EXPECT_NE(res.value("values", json::object()).dump().find(type.stateText), std::string::npos)
        << res.dump();
    EXPECT_NE(sim_->object(type.collection, type.id).dump().find(type.deviceText),
              std::string::npos)
        << sim_->object(type.collection, type.id).dump();

    // Nothing left to do, whether the device is read again or not.
    r = ws_->run({"plan", "-detailed-exitcode", "-refresh=false"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    int code = -1;
    r = ws_->plan(&code);
    EXPECT_EQ(code, 0) << r.out << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, FerroxReadBackE2E, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<Type>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
