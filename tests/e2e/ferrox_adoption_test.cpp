// Adopting objects that already exist on the device, and noticing changes made there, under
// real Terraform through the real plugin against the device simulator: import of every type
// (then a plan with no changes and the right in-place update), import blocks with generated
// configuration, drift of a scalar and of block entries, a device that fills in defaults,
// refresh_from_device = false, the data sources, and the errors of each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_checks.h"
#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using nlohmann::json;
using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `text` with every run of white space as one blank: Terraform wraps long diagnostics.
std::string flat(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const bool blank = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r';
    if (!blank) {
      out += ch;
    } else if (out.empty() || out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return flat(text).find(flat(part)) != std::string::npos;
}

class FerroxAdoptionE2E : public testing::Test {
 protected:
  void SetUp() override {
    TERRAFORM_OR_SKIP();
    sim_ = std::make_unique<Simulator>();
    ws_ = std::make_unique<TerraformWorkspace>();
    ws_->useDevice(sim_->caFile(), sim_->address());
  }

  void initWith(const std::string& config) {
    ws_->writeConfig(config);
    RunResult init = ws_->init();
    ASSERT_EQ(init.exitCode, 0) << init.out << init.err;
  }
  RunResult run(const std::vector<std::string>& args) { return ws_->run(args); }
  RunResult ok(const std::vector<std::string>& args) {
    RunResult r = ws_->run(args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r;
  }
  // terraform plan -detailed-exitcode: 0 no changes, 2 changes; the output in `out`.
  int plan(std::string* out = nullptr, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"plan", "-detailed-exitcode"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = ws_->run(args);
    if (out) *out = r.out + r.err;
    EXPECT_NE(r.exitCode, 1) << r.out << r.err;
    return r.exitCode;
  }
  json state() { return json::parse(ws_->stateJson(), nullptr, false); }
  // The attributes of a resource in the state, or null.
  json attributesOf(const std::string& address) {
    json s = state();
    if (!s.is_object()) return nullptr;
    for (const auto& r : s.value("values", json::object())
                             .value("root_module", json::object())
                             .value("resources", json::array())) {
      if (r.value("address", "") == address) return r.value("values", json::object());
    }
    return nullptr;
  }

  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<TerraformWorkspace> ws_;
};

// One type's import: what the device holds, the configuration that matches it, the address
// and ID, the changed configuration and what the update must send.
struct ImportCase {
  const char* type;
  const char* collection;  // below /devcfg/v3/
  const char* deviceName;  // the device's key of the object
  json document;           // what the device holds
  std::string config;      // the matching configuration
  std::string id;          // the import ID
  std::string recordedId;  // the identity recorded
  std::string changed;     // the configuration with one setting changed
  std::string sentAfter;   // a part of the PUT body of the update
};

std::vector<ImportCase> importCases() {
  return {
      {"ferrox_virtual_server",
       "slb/virtual-server",
       "vs1",
       {{"virtual-server",
         {{"name", "vs1"},
          {"ip-address", "10.0.0.10"},
          {"port-list", {{{"port-number", 80}, {"protocol", "tcp"}, {"service-group", "sg1"}}}}}}},
       R"(resource "ferrox_virtual_server" "x" {
  name       = "vs1"
  ip_address = "10.0.0.10"
  port_list {
    port_number   = 80
    protocol      = "tcp"
    service_group = "sg1"
  }
})",
       "vs1",
       "vs1",
       R"(resource "ferrox_virtual_server" "x" {
  name       = "vs1"
  ip_address = "10.0.0.11"
  port_list {
    port_number   = 80
    protocol      = "tcp"
    service_group = "sg1"
  }
})",
       R"("ip-address":"10.0.0.11")"},
      {"ferrox_service_group",
       "slb/service-group",
       "sg1",
       {{"service-group",
         {{"name", "sg1"},
          {"lb-method", "least-connection"},
          {"member-list", {{{"name", "s1"}, {"port", 80}}}}}}},
       R"(resource "ferrox_service_group" "x" {
  name      = "sg1"
  lb_method = "least-connection"
  member_list {
    name = "s1"
    port = 80
  }
})",
       "sg1",
       "sg1",
       R"(resource "ferrox_service_group" "x" {
  name      = "sg1"
  lb_method = "round-robin"
  member_list {
    name = "s1"
    port = 80
  }
})",
       R"("lb-method":"round-robin")"},
      {"ferrox_server",
       "slb/server",
       "web-1",
       {{"server",
         {{"name", "web-1"},
          {"host", "10.0.1.1"},
          {"port-list", {{{"port-number", 80}, {"protocol", "tcp"}}}}}}},
       R"(resource "ferrox_server" "x" {
  name = "web-1"
  host = "10.0.1.1"
  port_list {
    port_number = 80
    protocol    = "tcp"
  }
})",
       "web-1",
       "web-1",
       R"(resource "ferrox_server" "x" {
  name = "web-1"
  host = "10.0.1.2"
  port_list {
    port_number = 80
    protocol    = "tcp"
  }
})",
       R"("host":"10.0.1.2")"},
      {"ferrox_rib_route",
       "ip/route/rib",
       "10.1.1.0+/24",
       {{"rib",
         {{"ip-dest-addr", "10.1.1.0"},
          {"ip-mask", "24"},
          {"ip-nexthop-ipv4", {{{"ip-next-hop", "10.0.0.1"}, {"distance-nexthop-ip", 1}}}}}}},
       R"(resource "ferrox_rib_route" "x" {
  ip_dest_addr = "10.1.1.0"
  ip_mask      = "24"
  ip_nexthop_ipv4 {
    ip_next_hop         = "10.0.0.1"
    distance_nexthop_ip = 1
  }
})",
       "10.1.1.0/24",
       "10.1.1.0+/24",
       R"(resource "ferrox_rib_route" "x" {
  ip_dest_addr = "10.1.1.0"
  ip_mask      = "24"
  ip_nexthop_ipv4 {
    ip_next_hop         = "10.0.0.2"
    distance_nexthop_ip = 1
  }
})",
       R"("ip-next-hop":"10.0.0.2")"},
  };
}

// Import of each named type and the route: nothing changes for a matching configuration, and a
// changed one plans the update in place that sends the change.
TEST_F(FerroxAdoptionE2E, ImportOfEachTypeThenNoChangeThenTheRightUpdate) {
  bool first = true;
  for (const ImportCase& c : importCases()) {
    SCOPED_TRACE(c.type);
    sim_->putObject(c.collection, c.deviceName, c.document);
    if (first) {
      initWith(c.config);
      first = false;
    } else {
      ws_->writeConfig(c.config);
    }
    const std::string address = std::string(c.type) + ".x";
    RunResult imported = ok({"import", address, c.id});
    EXPECT_TRUE(contains(imported.out, "Import successful!")) << imported.out;
    json attributes = attributesOf(address);
    ASSERT_TRUE(attributes.is_object());
    EXPECT_EQ(attributes.value("id", ""), c.recordedId);

    std::string out;
    EXPECT_EQ(plan(&out), 0) << out;

    ws_->writeConfig(c.changed);
    EXPECT_EQ(plan(&out), 2);
    EXPECT_TRUE(contains(out, "will be updated in-place")) << out;
    EXPECT_TRUE(contains(out, "0 to add, 1 to change, 0 to destroy")) << out;
    sim_->clearRequests();
    ok({"apply", "-auto-approve"});
    bool sent = false;
    for (const auto& r : sim_->requests()) {
      if (r.method == "PUT" && contains(r.body, c.sentAfter)) sent = true;
    }
    EXPECT_TRUE(sent) << c.sentAfter;
    EXPECT_EQ(plan(&out), 0) << out;
    ok({"state", "rm", address});
  }
}

// Ethernet interfaces import by their numbers: their documents fill the state.
TEST_F(FerroxAdoptionE2E, ImportOfEthernetInterfaces) {
  for (int ifnum : {1, 2}) {
    sim_->putObject("interface/ethernet", std::to_string(ifnum),
                    {{"ethernet",
                      {{"ifnum", ifnum},
                       {"mtu", 1500},
                       {"ip",
                        {{"address-list",
                          {{{"ipv4-address", "10.9.0." + std::to_string(ifnum)},
                            {"ipv4-netmask", "255.255.255.0"}}}}}}}}});
  }
  std::string config = R"(resource "ferrox_ethernet" "x" {)";
  for (int ifnum : {1, 2}) {
    config += R"(
  ethernet_list {
    ifnum = )" +
              std::to_string(ifnum) +
              R"(
    mtu   = 1500
    ip {
      address_list {
        ipv4_address = "10.9.0.)" +
              std::to_string(ifnum) + R"("
        ipv4_netmask = "255.255.255.0"
      }
    }
  })";
  }
  config += "\n}\n";
  initWith(config);
  ok({"import", "ferrox_ethernet.x", "2,1"});
  EXPECT_EQ(attributesOf("ferrox_ethernet.x").value("id", ""), "1,2");
  std::string out;
  EXPECT_EQ(plan(&out), 0) << out;

  // A device without a usable GET for interfaces: the numbers only, with a warning; the next
  // apply sends every interface again.
  ok({"state", "rm", "ferrox_ethernet.x"});
  sim_->addFault({{"method", "GET"},
                  {"path", "/devcfg/v3/interface/ethernet/"},
                  {"mode", "status"},
                  {"arg", 405},
                  {"count", 10}});
  RunResult numbers = ok({"import", "ferrox_ethernet.x", "1,2"});
  EXPECT_TRUE(contains(numbers.out + numbers.err, "imported by their numbers only"))
      << numbers.out << numbers.err;
  EXPECT_TRUE(contains(numbers.out + numbers.err, "The next apply sends the whole configuration"))
      << numbers.out << numbers.err;
  EXPECT_EQ(plan(&out), 2);
  EXPECT_TRUE(contains(out, "will be updated in-place")) << out;
}

// An import block with generated configuration: the configuration validates, and the plan
// then imports with no other change; after the apply nothing changes.
TEST_F(FerroxAdoptionE2E, ImportBlocksWithGeneratedConfiguration) {
  sim_->putObject("slb/service-group", "sg1",
                  {{"service-group",
                    {{"name", "sg1"},
                     {"lb-method", "least-connection"},
                     {"conn-rate", 0},
                     {"member-list", {{{"name", "s1"}, {"port", 80}, {"member-priority", 2}}}}}}});
  sim_->putObject("slb/server", "web-1",
                  {{"server", {{"name", "web-1"}, {"host", "10.0.1.1"}, {"weight", 3}}}});
  initWith(R"(
import {
  to = ferrox_service_group.sg
  id = "sg1"
}
import {
  to = ferrox_server.web
  id = "web-1"
}
)");
  RunResult generated = run({"plan", "-generate-config-out=generated.tf"});
  ASSERT_EQ(generated.exitCode, 0) << generated.out << generated.err;
  const std::string text = readFile(ws_->dir() + "/generated.tf");
  EXPECT_TRUE(contains(text, "lb_method")) << text;
  EXPECT_TRUE(contains(text, "member_list {")) << text;
  ok({"validate"});
  std::string out;
  plan(&out);
  EXPECT_TRUE(contains(out, "2 to import, 0 to add, 0 to change, 0 to destroy")) << out;
  ok({"apply", "-auto-approve"});
  EXPECT_EQ(plan(&out), 0) << out;
}

const char* const kGroup = R"(
resource "ferrox_service_group" "g" {
  name      = "sg1"
  lb_method = "least-connection"
  member_list {
    name = "s1"
    port = 80
  }
  member_list {
    name = "s2"
    port = 81
  }
}
)";

// Changes made on the device show in the plan as an update back to the configuration: a
// scalar, a block entry's setting, an entry removed and an entry added; applying restores them.
TEST_F(FerroxAdoptionE2E, DriftOnTheDeviceShowsInThePlan) {
  initWith(kGroup);
  ok({"apply", "-auto-approve"});
  const json stored = sim_->object("slb/service-group", "sg1");
  auto changeOnDevice = [&](const std::function<void(json&)>& change) {
    json doc = stored;
    change(doc["service-group"]);
    sim_->putObject("slb/service-group", "sg1", doc);
  };
  struct Drift {
    const char* what;
    std::function<void(json&)> change;
    std::vector<std::string> shown;
  };
  const std::vector<Drift> drifts = {
      {"a scalar",
       [](json& g) { g["lb-method"] = "round-robin"; },
       {R"(~ lb_method = "round-robin" -> "least-connection")"}},
      {"a block entry",
       [](json& g) { g["member-list"][1]["port"] = 8081; },
       {"~ port = 8081 -> 81"}},
      {"an entry removed",
       [](json& g) { g["member-list"].erase(1); },
       {"+ member_list {", R"(+ name = "s2")"}},
      {"an entry added",
       [](json& g) {
         g["member-list"].push_back({{"name", "s3"}, {"port", 82}});
       },
       {"- member_list {", R"(- name = "s3")"}},
  };
  for (const Drift& drift : drifts) {
    SCOPED_TRACE(drift.what);
    changeOnDevice(drift.change);
    std::string out;
    EXPECT_EQ(plan(&out), 2);
    EXPECT_TRUE(contains(out, "1 to change")) << out;
    for (const std::string& part : drift.shown) EXPECT_TRUE(contains(out, part)) << out;
    // A refresh-only plan shows what changed outside Terraform.
    std::string refreshOnly;
    plan(&refreshOnly, {"-refresh-only"});
    EXPECT_TRUE(contains(refreshOnly, "changed outside of Terraform")) << refreshOnly;
    ok({"apply", "-auto-approve"});
    EXPECT_EQ(sim_->object("slb/service-group", "sg1"), stored);
    EXPECT_EQ(plan(&out), 0) << out;
  }
}

// A device that fills its defaults into every reply causes no difference, for every type.
TEST_F(FerroxAdoptionE2E, ADeviceThatFillsInDefaultsCausesNoDifference) {
  sim_->fillDefaults(true);
  initWith(std::string(kGroup) + R"(
resource "ferrox_server" "s" {
  name = "s1"
  host = "10.0.1.1"
  port_list {
    port_number = 80
    protocol    = "tcp"
  }
}
resource "ferrox_virtual_server" "v" {
  name       = "vs1"
  ip_address = "10.0.0.10"
  port_list {
    port_number = 80
    protocol    = "tcp"
  }
}
resource "ferrox_rib_route" "r" {
  ip_dest_addr = "10.1.1.0"
  ip_mask      = "24"
  ip_nexthop_ipv4 {
    ip_next_hop = "10.0.0.1"
  }
}
resource "ferrox_ethernet" "e" {
  ethernet_list {
    ifnum = 1
    ip {
      address_list {
        ipv4_address = "10.9.0.1"
        ipv4_netmask = "255.255.255.0"
      }
    }
  }
}
)");
  ok({"apply", "-auto-approve"});
  json group = sim_->object("slb/service-group", "sg1");
  EXPECT_FALSE(group["service-group"].contains("uuid")) << group;  // stored as sent
  std::string out;
  EXPECT_EQ(plan(&out), 0) << out;
}

// With refresh_from_device = false a refresh only checks that the object exists: a change on
// the device does not show, as before.
TEST_F(FerroxAdoptionE2E, RefreshFromDeviceFalseKeepsTheRecordedSettings) {
  initWith(std::string(kGroup) + R"(
provider "ferrox" {
  refresh_from_device = false
}
)");
  ok({"apply", "-auto-approve"});
  json doc = sim_->object("slb/service-group", "sg1");
  doc["service-group"]["lb-method"] = "round-robin";
  sim_->putObject("slb/service-group", "sg1", doc);
  std::string out;
  EXPECT_EQ(plan(&out), 0) << out;
  EXPECT_TRUE(contains(out, "No changes.")) << out;
  // The object's removal still shows.
  sim_->deleteObject("slb/service-group", "sg1");
  EXPECT_EQ(plan(&out), 2) << out;
}

// The four data sources look one object up and expose its settings; a missing one is an error.
TEST_F(FerroxAdoptionE2E, DataSourcesLookObjectsUp) {
  sim_->putObject("slb/service-group", "sg1",
                  {{"service-group",
                    {{"name", "sg1"},
                     {"lb-method", "least-connection"},
                     {"member-list", {{{"name", "s1"}, {"port", 80}}}}}}});
  sim_->putObject("slb/server", "web-1", {{"server", {{"name", "web-1"}, {"host", "10.0.1.1"}}}});
  sim_->putObject(
      "slb/virtual-server", "vs1",
      {{"virtual-server",
        {{"name", "vs1"}, {"ip-address", "10.0.0.10"}, {"port-list", {{{"port-number", 443}}}}}}});
  sim_->putObject("ip/route/rib", "10.1.1.0+/24",
                  {{"rib",
                    {{"ip-dest-addr", "10.1.1.0"},
                     {"ip-mask", "24"},
                     {"ip-nexthop-ipv4", {{{"ip-next-hop", "10.0.0.1"}}}}}}});
  initWith(R"(
data "ferrox_service_group" "g" { name = "sg1" }
data "ferrox_server" "s" { name = "web-1" }
data "ferrox_virtual_server" "v" { name = "vs1" }
data "ferrox_rib_route" "r" {
  ip_dest_addr = "10.1.1.0"
  ip_mask      = "24"
}
output "lb_method" { value = data.ferrox_service_group.g.lb_method }
output "member" { value = data.ferrox_service_group.g.member_list[0].port }
output "host" { value = data.ferrox_server.s.host }
output "vport" { value = data.ferrox_virtual_server.v.port_list[0].port_number }
output "hop" { value = data.ferrox_rib_route.r.ip_nexthop_ipv4[0].ip_next_hop }
output "route_id" { value = data.ferrox_rib_route.r.id }
output "unset" { value = data.ferrox_server.s.weight == null }
)");
  ok({"apply", "-auto-approve"});
  json outputs = json::parse(ok({"output", "-json"}).out, nullptr, false);
  ASSERT_TRUE(outputs.is_object());
  EXPECT_EQ(outputs["lb_method"]["value"], "least-connection");
  EXPECT_EQ(outputs["member"]["value"], 80);
  EXPECT_EQ(outputs["host"]["value"], "10.0.1.1");
  EXPECT_EQ(outputs["vport"]["value"], 443);
  EXPECT_EQ(outputs["hop"]["value"], "10.0.0.1");
  EXPECT_EQ(outputs["route_id"]["value"], "10.1.1.0+/24");
  EXPECT_EQ(outputs["unset"]["value"], true);

  ws_->writeConfig(R"(data "ferrox_server" "s" { name = "web-2" })");
  RunResult missing = run({"plan"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_TRUE(contains(missing.err, R"(There is no ferrox_server named "web-2" on the device)"))
      << missing.err;
}

// The errors: an ID that names no object, a malformed ID (nothing recorded either way), and a
// create that collides with an existing object, whose error says how to import it.
TEST_F(FerroxAdoptionE2E, ImportErrorsAndTheAdviceOfAnExistingObject) {
  initWith(R"(
resource "ferrox_server" "web" {
  name = "web-1"
  host = "10.0.1.1"
}
resource "ferrox_rib_route" "r" {
  ip_dest_addr = "10.1.1.0"
  ip_mask      = "24"
}
)");
  RunResult missing = run({"import", "ferrox_server.web", "web-1"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_TRUE(contains(missing.err, R"(no ferrox_server named "web-1" on the device)"))
      << missing.err;
  RunResult malformed = run({"import", "ferrox_rib_route.r", "10.1.1.0"});
  EXPECT_NE(malformed.exitCode, 0);
  EXPECT_TRUE(contains(malformed.err, R"("10.1.1.0+/24" or "10.1.1.0/24")")) << malformed.err;
  EXPECT_TRUE(attributesOf("ferrox_server.web").is_null());
  EXPECT_TRUE(attributesOf("ferrox_rib_route.r").is_null());

  sim_->putObject("slb/server", "web-1", {{"server", {{"name", "web-1"}}}});
  RunResult exists = run({"apply", "-auto-approve"});
  EXPECT_NE(exists.exitCode, 0);
  EXPECT_TRUE(contains(exists.err, "Object already exists")) << exists.err;
  EXPECT_TRUE(contains(exists.err, "terraform import ADDRESS web-1")) << exists.err;
  EXPECT_TRUE(contains(exists.err, "ferrox_server.NAME")) << exists.err;
  EXPECT_TRUE(attributesOf("ferrox_server.web").is_null());
}

}  // namespace
