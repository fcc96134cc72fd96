// ferrox_rib_route driven by real Terraform against the device simulator over HTTPS: the life
// of a route (create, no-change plan, update, replacement, destroy) with the exact requests and
// trace lines, and the failure paths (rejected create, failing refresh, route gone from the
// device, failing delete, delete of a missing route, a route without its mask).
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using testsupport::RunResult;
using testsupport::SimRequest;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

const char kRoutes[] = "/devcfg/v3/ip/route/rib";
const char kCollection[] = "ip/route/rib";

const char kExample[] = R"(
resource "ferrox_rib_route" "example" {
  ip_dest_addr = "10.1.1.0"
  ip_mask      = "%MASK%"
  ip_nexthop_ipv4 {
    ip_next_hop         = "10.0.0.1"
    distance_nexthop_ip = %DISTANCE%
  }
}
)";
const char kExampleBody[] =
    R"({"rib":{"ip-nexthop-ipv4":[{"ip-next-hop":"10.0.0.1","distance-nexthop-ip":1}],)"
    R"("ip-dest-addr":"10.1.1.0","ip-mask":"24"}})";

const char kFull[] = R"(
resource "ferrox_rib_route" "full" {
  ip_dest_addr = "192.168.0.0"
  ip_mask      = "16"
  uuid         = "u-1"
  ip_nexthop_ipv4 {
    ip_next_hop            = "10.0.0.1"
    distance_nexthop_ip    = 2
    description_nexthop_ip = "primary"
  }
  ip_nexthop_ipv4 {
    ip_next_hop            = "10.0.0.9"
    distance_nexthop_ip    = 3
    description_nexthop_ip = "backup"
  }
  ip_nexthop_lif {
    lif                     = 7
    description_nexthop_lif = "lif seven"
  }
  ip_nexthop_tunnel {
    tunnel                     = 4
    ip_next_hop_tunnel         = "172.16.0.1"
    distance_nexthop_tunnel    = 9
    description_nexthop_tunnel = "via tunnel"
  }
  ip_nexthop_partition {
    partition_name                = "p2"
    vrid_num_in_partition         = 3
    description_nexthop_partition = "other partition"
    description_partition_vrid    = "vrid three"
  }
}
)";
const char kFullBody[] =
    R"({"rib":{"ip-nexthop-lif":[{"description-nexthop-lif":"lif seven","lif":7}],)"
    R"("ip-nexthop-ipv4":[{"description-nexthop-ip":"primary","ip-next-hop":"10.0.0.1",)"
    R"("distance-nexthop-ip":2},{"description-nexthop-ip":"backup","ip-next-hop":"10.0.0.9",)"
    R"("distance-nexthop-ip":3}],"uuid":"u-1","ip-dest-addr":"192.168.0.0",)"
    R"("ip-nexthop-tunnel":[{"tunnel":4,"ip-next-hop-tunnel":"172.16.0.1",)"
    R"("distance-nexthop-tunnel":9,"description-nexthop-tunnel":"via tunnel"}],)"
    R"("ip-nexthop-partition":[{"partition-name":"p2","vrid-num-in-partition":3,)"
    R"("description-nexthop-partition":"other partition",)"
    R"("description-partition-vrid":"vrid three"}],"ip-mask":"16"}})";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

std::string example(const std::string& mask = "24", int distance = 1) {
  return replaced(replaced(kExample, "%MASK%", mask), "%DISTANCE%", std::to_string(distance));
}

// "METHOD path body" of every route request since the last clearRequests().
std::vector<std::string> routeRequests(const Simulator& sim) {
  std::vector<std::string> out;
  for (const SimRequest& r : sim.requests()) {
    if (r.path.rfind(kRoutes, 0) != 0) continue;
    out.push_back(r.method + " " + r.path + (r.body.empty() ? "" : " " + r.body));
  }
  return out;
}

// The messages of the file log: "My app Name file.cpp:12: " taken off each line; a line that a
// message continues is kept as it is.
std::vector<std::string> logMessages(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  const std::string prefix = "My app Name ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) {
      size_t at = line.find(": ", prefix.size());
      if (at != std::string::npos) line = line.substr(at + 2);
    }
    out.push_back(line);
  }
  return out;
}

// True when `expected` appear in `messages` in this order; an entry ending in "*" matches by
// its prefix.
::testing::AssertionResult inOrder(const std::vector<std::string>& messages,
                                   const std::vector<std::string>& expected) {
  size_t next = 0;
  for (const std::string& m : messages) {
    if (next == expected.size()) break;
    const std::string& e = expected[next];
    bool match =
        !e.empty() && e.back() == '*' ? m.rfind(e.substr(0, e.size() - 1), 0) == 0 : m == e;
    if (match) ++next;
  }
  if (next == expected.size()) return ::testing::AssertionSuccess();
  std::string all;
  for (const auto& m : messages) all += m + "\n";
  return ::testing::AssertionFailure() << "missing \"" << expected[next] << "\" in:\n" << all;
}

bool inState(TerraformWorkspace& ws, const std::string& address) {
  nlohmann::json state = nlohmann::json::parse(ws.stateJson(), nullptr, false);
  if (state.is_discarded()) return false;
  for (const auto& r : state["values"]["root_module"]["resources"]) {
    if (r.value("address", "") == address) return true;
  }
  return false;
}

void connect(TerraformWorkspace& ws, const Simulator& sim) {
  ws.useDevice(sim.caFile(), sim.address());
}

#define EXPECT_OK(r) EXPECT_EQ((r).exitCode, 0) << (r).out << (r).err
#define ASSERT_OK(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

TEST(FerroxRibRouteE2E, LifeOfARoute) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  TerraformWorkspace ws;
  connect(ws, sim);
  ws.writeConfig(example());
  ASSERT_OK(ws.init());
  const std::string url = "https://" + sim.address() + kRoutes;

  // Create: one POST of the document, then the read-back at the route's readable path.
  sim.clearRequests();
  ASSERT_OK(ws.apply());
  EXPECT_EQ(routeRequests(sim), (std::vector<std::string>{
                                    std::string("POST ") + kRoutes + " " + kExampleBody,
                                    std::string("GET ") + kRoutes + "/10.1.1.0+/24",
                                }));
  EXPECT_FALSE(sim.object(kCollection, "10.1.1.0+/24").is_null());
  EXPECT_TRUE(inOrder(logMessages(ws.fileLog()),
                      {
                          "[INFO] Creating RibRoute (Inside resourceRibRouteCreate    ",
                          "[INFO] IP Next hop count - 1",
                          "[INFO] distance_nexthop_ip: 1",
                          "[INFO] ip_next_hop: 10.0.0.1",
                          "[INFO] received V from method data to RibRoute --",
                          "[INFO] Headers - application/json,application/json",
                          std::string("[INFO] input payload bytes - ") + kExampleBody,
                          "The HTTP request url ",
                          " " + url,
                          "[INFO] inside do http",
                          "[INFO] status -2*",
                          "response Body: *",
                          "[INFO] Reading Route (Inside resourceRibRouteRead)",
                          "[INFO] Fetching route Read10.1.1.0+/24",
                          "[INFO] inside do http",
                          "[INFO] status -200*",
                          "[INFO] GET REQ RES.......................... {*",
                      }));

  // A second route that sets every attribute at every level: all of it reaches the device.
  ws.writeConfig(example() + kFull);
  sim.clearRequests();
  ASSERT_OK(ws.apply());
  EXPECT_EQ(routeRequests(sim), (std::vector<std::string>{
                                    std::string("GET ") + kRoutes + "/10.1.1.0+/24",
                                    std::string("POST ") + kRoutes + " " + kFullBody,
                                    std::string("GET ") + kRoutes + "/192.168.0.0+/16",
                                }));
  int code = -1;
  RunResult plan = ws.plan(&code);
  EXPECT_EQ(code, 0) << plan.out << plan.err;

  // Update in place: one PUT at the route's path.
  ws.writeConfig(example("24", 2) + kFull);
  sim.clearRequests();
  ASSERT_OK(ws.apply());
  std::vector<std::string> requests = routeRequests(sim);
  const std::string put =
      std::string("PUT ") + kRoutes + "/10.1.1.0+/24 " +
      replaced(kExampleBody, "\"distance-nexthop-ip\":1", "\"distance-nexthop-ip\":2");
  EXPECT_NE(std::find(requests.begin(), requests.end(), put), requests.end()) << put;
  EXPECT_TRUE(
      inOrder(logMessages(ws.fileLog()), {"The HTTP request URL", " " + url + "/10.1.1.0+/24"}));

  // A new mask replaces the route: the old one is deleted, the new one created.
  ws.writeConfig(example("255.255.255.0", 2) + kFull);
  plan = ws.plan(&code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(plan.out.find("must be replaced"), std::string::npos) << plan.out;
  sim.clearRequests();
  ASSERT_OK(ws.apply());
  requests = routeRequests(sim);
  std::vector<std::string> writes;
  for (const auto& r : requests) {
    if (r.rfind("GET ", 0) != 0) writes.push_back(r);
  }
  EXPECT_EQ(writes, (std::vector<std::string>{
                        std::string("DELETE ") + kRoutes + "/10.1.1.0+/24",
                        std::string("POST ") + kRoutes + " " +
                            replaced(replaced(kExampleBody, "\"24\"", "\"255.255.255.0\""),
                                     "\"distance-nexthop-ip\":1", "\"distance-nexthop-ip\":2"),
                    }));
  EXPECT_TRUE(sim.object(kCollection, "10.1.1.0+/24").is_null());
  EXPECT_FALSE(sim.object(kCollection, "10.1.1.0+/255.255.255.0").is_null());

  // Destroy removes both routes.
  ASSERT_OK(ws.destroy());
  EXPECT_TRUE(sim.object(kCollection, "10.1.1.0+/255.255.255.0").is_null());
  EXPECT_TRUE(sim.object(kCollection, "192.168.0.0+/16").is_null());
  EXPECT_FALSE(inState(ws, "ferrox_rib_route.example"));
}

TEST(FerroxRibRouteE2E, FailuresKeepStateTruthful) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  TerraformWorkspace ws;
  connect(ws, sim);
  const std::string address = "ferrox_rib_route.example";

  // A route without its mask is refused at plan time; nothing reaches the device.
  ws.writeConfig(R"(
resource "ferrox_rib_route" "example" {
  ip_dest_addr = "10.1.1.0"
}
)");
  ASSERT_OK(ws.init());
  sim.clearRequests();
  int code = -1;
  RunResult r = ws.plan(&code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(r.err.find("Missing route ip_mask"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(routeRequests(sim).empty());

  // A create the device rejects is an error and records nothing.
  ws.writeConfig(example());
  sim.fault("POST", kRoutes, "status", 400);
  r = ws.apply();
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Unable to create route 10.1.1.0+/24"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("400"), std::string::npos) << r.err;
  EXPECT_FALSE(inState(ws, address));
  ASSERT_OK(ws.apply());
  ASSERT_TRUE(inState(ws, address));

  // A refresh while the device fails is an error and keeps the route in the state.
  for (const char* mode : {"status", "drop"}) {
    SCOPED_TRACE(mode);
    sim.fault("GET", kRoutes, mode, 500);
    r = ws.run({"apply", "-refresh-only", "-auto-approve"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Unable to read route 10.1.1.0+/24"), std::string::npos) << r.err;
    EXPECT_TRUE(inState(ws, address));
  }

  // A route deleted on the device is planned again.
  sim.deleteObject(kCollection, "10.1.1.0+/24");
  r = ws.plan(&code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(r.out.find("will be created"), std::string::npos) << r.out;
  ASSERT_OK(ws.apply());

  // A delete the device fails is an error: the route stays in the state.
  sim.fault("DELETE", kRoutes, "status", 500);
  r = ws.destroy();
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("Unable to delete route 10.1.1.0+/24"), std::string::npos) << r.err;
  EXPECT_TRUE(inState(ws, address));
  EXPECT_TRUE(
      inOrder(logMessages(ws.fileLog()), {
                                             "[INFO] Deleting route (Inside "
                                             "resourceRibRouteDelete) 10.1.1.0+/24",
                                             "[ERROR] Unable to Delete route 10.1.1.0+/24 *",
                                         }));

  // Deleting a route the device no longer has succeeds.
  sim.deleteObject(kCollection, "10.1.1.0+/24");
  sim.clearRequests();
  r = ws.run({"destroy", "-auto-approve", "-refresh=false"});
  EXPECT_OK(r);
  EXPECT_EQ(routeRequests(sim),
            (std::vector<std::string>{std::string("DELETE ") + kRoutes + "/10.1.1.0+/24"}));
  EXPECT_FALSE(inState(ws, address));
}

}  // namespace
