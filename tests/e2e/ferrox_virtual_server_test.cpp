// ferrox_virtual_server driven by real Terraform against the device simulator over HTTPS:
// the life of one virtual server (create, no-change plan, update, replacement on rename,
// refresh after a deletion on the device and while the device fails, delete, delete of a
// missing object) with the exact requests and the trace lines of a create, and a configuration
// that sets every attribute at every level.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ferrox/resource_ferrox_virtual_server.h"
#include "support/simulator.h"
#include "support/terraform.h"
#include "support/virtual_server_document.h"

namespace {

using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

const char* const kCollection = "/devcfg/v3/slb/virtual-server";

std::string providerBlock(const Simulator& sim) {
  return "provider \"ferrox\" {\n  address  = \"" + sim.address() +
         "\"\n  username = \"admin\"\n  password = \"secret\"\n}\n";
}

void prepare(TerraformWorkspace& ws, const Simulator& sim) {
  ws.setEnv("SSL_CERT_FILE", sim.caFile());
}

// "METHOD path" of every virtual-server request since the last call, and their bodies.
struct Seen {
  std::vector<std::string> requests;
  std::vector<std::string> bodies;
};
Seen take(Simulator& sim) {
  Seen out;
  for (const auto& r : sim.requests()) {
    if (r.path.rfind(kCollection, 0) != 0) continue;
    out.requests.push_back(r.method + " " + r.path);
    out.bodies.push_back(r.body);
  }
  sim.clearRequests();
  return out;
}

std::string all(const RunResult& r) { return r.out + r.err; }

// The configuration as HCL: attributes as `name = value`, each block entry as a block.
std::string hclOf(const nlohmann::json& object, const std::string& pad) {
  std::string out;
  for (const auto& [name, v] : object.items()) {
    if (v.is_array()) {
      for (const auto& e : v) out += pad + name + " {\n" + hclOf(e, pad + "  ") + pad + "}\n";
    } else {
      out += pad + name + " = " + v.dump() + "\n";
    }
  }
  return out;
}

std::string webConfig(const Simulator& sim, const std::string& name, const std::string& extra) {
  return providerBlock(sim) + "resource \"ferrox_virtual_server\" \"web\" {\n  name = \"" + name +
         "\"\n  port_list {\n    port_number   = 80\n    protocol      = \"tcp\"\n"
         "    service_group = \"api\"\n" +
         extra + "  }\n}\n";
}

// Each of `lines` occurs in `log`, in this order.
void expectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const auto& line : lines) {
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << log;
    at = found + line.size();
  }
}

TEST(FerroxVirtualServerE2E, LifeOfOneVirtualServer) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  TerraformWorkspace ws;
  prepare(ws, sim);
  const std::string vs = "GET " + std::string(kCollection) + "/web";

  // Create: the documented example body, then the read-back.
  ws.writeConfig(webConfig(sim, "web", ""));
  ASSERT_EQ(ws.init().exitCode, 0);
  RunResult r = ws.apply();
  ASSERT_EQ(r.exitCode, 0) << all(r);
  const std::string body =
      R"({"virtual-server":{"port-list":[{"protocol":"tcp","service-group":"api","port-number":80}],"name":"web"}})";
  Seen seen = take(sim);
  EXPECT_EQ(seen.requests, (std::vector<std::string>{"POST " + std::string(kCollection), vs}));
  ASSERT_FALSE(seen.bodies.empty());
  EXPECT_EQ(seen.bodies[0], body);
  EXPECT_FALSE(sim.object("slb/virtual-server", "web").is_null());
  expectInOrder(
      ws.fileLog(),
      {"[INFO] Creating virtual server   (Inside resourceVirtualServerCreate    web\n",
       "[INFO] received V from method data to vs --web,--\n", "[INFO] received V  --web,--\n",
       "[INFO] input payload bytes - " + body + "\n", "[INFO] inside do http\n", "[INFO] status -",
       "response Body: ", "[INFO] Reading virtual server (Inside resourceVirtualServerRead)\n",
       "[INFO] Fetching virtual server Readweb\n", "[INFO] inside do http\n",
       "[INFO] status -200 OK\n", "[INFO] GET REQ RES.......................... {"});

  int code = -1;
  r = ws.plan(&code);
  EXPECT_EQ(code, 0) << all(r);

  // Update in place: every new setting reaches the device, the auth-cfg block included.
  ws.writeConfig(webConfig(sim, "web", "    conn_limit    = 100\n    auth_cfg {}\n"));
  take(sim);
  r = ws.apply();
  ASSERT_EQ(r.exitCode, 0) << all(r);
  seen = take(sim);
  EXPECT_EQ(seen.requests,
            (std::vector<std::string>{vs, "PUT " + std::string(kCollection) + "/web", vs}));
  ASSERT_EQ(seen.bodies.size(), 3u);
  EXPECT_EQ(
      seen.bodies[1],
      R"({"virtual-server":{"port-list":[{"protocol":"tcp","service-group":"api","conn-limit":100,"port-number":80,"auth-cfg":{"aaa-policy":""}}],"name":"web"}})");
  r = ws.plan(&code);
  EXPECT_EQ(code, 0) << all(r);

  // A rename replaces: the old object is deleted, the new one created under its encoded name.
  ws.writeConfig(webConfig(sim, "web/2", ""));
  r = ws.plan(&code);
  EXPECT_EQ(code, 2) << all(r);
  EXPECT_NE(r.out.find("must be replaced"), std::string::npos) << r.out;
  take(sim);
  r = ws.apply();
  ASSERT_EQ(r.exitCode, 0) << all(r);
  const std::string vs2 = std::string(kCollection) + "/web%2F2";
  EXPECT_EQ(take(sim).requests,
            (std::vector<std::string>{vs, "DELETE " + std::string(kCollection) + "/web",
                                      "POST " + std::string(kCollection), "GET " + vs2}));
  EXPECT_TRUE(sim.object("slb/virtual-server", "web").is_null());
  EXPECT_FALSE(sim.object("slb/virtual-server", "web/2").is_null());

  // Deleted on the device: the refresh finds it gone and the plan creates it again.
  sim.deleteObject("slb/virtual-server", "web/2");
  r = ws.plan(&code);
  EXPECT_EQ(code, 2) << all(r);
  EXPECT_NE(r.out.find("will be created"), std::string::npos) << r.out;
  r = ws.apply();
  ASSERT_EQ(r.exitCode, 0) << all(r);

  // The device fails while refreshing: an error, and the state keeps the object.
  sim.fault("GET", std::string(kCollection) + "/", "status", 500);
  r = ws.plan(&code);
  EXPECT_EQ(code, 1) << all(r);
  EXPECT_NE(all(r).find("Unable to read virtual server web/2"), std::string::npos) << all(r);
  EXPECT_NE(ws.stateJson().find("\"web/2\""), std::string::npos);

  // Delete.
  take(sim);
  r = ws.destroy();
  ASSERT_EQ(r.exitCode, 0) << all(r);
  EXPECT_EQ(take(sim).requests, (std::vector<std::string>{"GET " + vs2, "DELETE " + vs2}));
  EXPECT_TRUE(sim.object("slb/virtual-server", "web/2").is_null());

  // Delete of an object the device no longer holds: 404 counts as gone.
  ASSERT_EQ(ws.apply().exitCode, 0);
  sim.deleteObject("slb/virtual-server", "web/2");
  take(sim);
  r = ws.run({"destroy", "-auto-approve", "-refresh=false"});
  EXPECT_EQ(r.exitCode, 0) << all(r);
  EXPECT_EQ(take(sim).requests, std::vector<std::string>{"DELETE " + vs2});
}

TEST(FerroxVirtualServerE2E, EveryAttributeReachesTheDevice) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  TerraformWorkspace ws;
  prepare(ws, sim);
  int counter = 0;
  nlohmann::json config =
      testsupport::everyAttribute(ferrox::resourceVirtualServer().schema, counter);
  const std::string name = config["name"];
  ws.writeConfig(providerBlock(sim) + "resource \"ferrox_virtual_server\" \"all\" {\n" +
                 hclOf(config, "  ") + "}\n");
  ASSERT_EQ(ws.init().exitCode, 0);

  // A create the device rejects is an error and records nothing.
  sim.fault("POST", kCollection, "status", 400);
  RunResult r = ws.apply();
  EXPECT_EQ(r.exitCode, 1) << all(r);
  EXPECT_NE(all(r).find("Unable to create virtual server " + name), std::string::npos) << all(r);
  EXPECT_EQ(ws.stateJson().find(name), std::string::npos);

  take(sim);
  r = ws.apply();
  ASSERT_EQ(r.exitCode, 0) << all(r);
  for (const char* keyless :
       {"template_policy_acl", "template_policy_acl_shared", "template_policy_address",
        "port_list.0.ipv6_acl", "migrate_vip.0.target_floating_template_policy"}) {
    EXPECT_NE(all(r).find(std::string("The device has no setting ") + keyless), std::string::npos)
        << keyless;
  }
  Seen seen = take(sim);
  ASSERT_EQ(seen.requests,
            (std::vector<std::string>{"POST " + std::string(kCollection),
                                      "GET " + std::string(kCollection) + "/" + name}));
  EXPECT_EQ(seen.bodies[0], testsupport::expectedVirtualServer(config));

  int code = -1;
  r = ws.plan(&code);
  EXPECT_EQ(code, 0) << all(r);
}

}  // namespace
