// The ethernet documents built from resource data, and the identity of the resource.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "client/Ethernet.h"
#include "ferrox/resource_ferrox_ethernet.h"
#include "sdk/ResourceData.h"
#include "support/resource_data.h"

namespace {

using nlohmann::json;

// One row of the table: the configuration, the exact document expected for each interface number,
// and the identity text the resource gets from them.
struct Case {
  const char* name;
  json config;                            // the resource's attributes
  std::map<int64_t, std::string> bodies;  // the document of each interface
  std::string identity;
};

const json kExampleAddress = {{"ipv4_address", "10.0.0.1"}, {"ipv4_netmask", "255.255.255.0"}};

// Bodies are compared as exact text, so key order counts. It follows the record's field table and
// not the configuration: the second row sets load_interval first, yet its document opens with
// trap-source. Zero values are left out, which is why the row without ifnum is filed under
// interface 0 while its body carries no "ifnum" key. An empty address entry is still written, as
// {} in the third row. Identities list the numbers in ascending order, so elements 3 and 1 give
// "1,3".
std::vector<Case> cases() {
  return {
      {"only ifnum, address and mask",
       {{"ethernet_list", {{{"ifnum", 1}, {"ip", {{{"address_list", {kExampleAddress}}}}}}}}},
       {{1,
         R"({"ethernet":{"ip":{"address-list":[{"ipv4-address":"10.0.0.1","ipv4-netmask":"255.255.255.0"}]},"ifnum":1}})"}},
       "1"},
      {"every attribute at every level",
       {{"ethernet_list",
         {{{"load_interval", 300},
           {"l3_vlan_fwd_disable", 1},
           {"trap_source", 1},
           {"flow_control", 1},
           {"action", "enable"},
           {"uuid", "e-uuid"},
           {"ifnum", 2},
           {"speed", "1000"},
           {"mtu", 1500},
           {"ip",
            {{{"uuid", "ip-uuid"},
              {"dhcp", 1},
              {"address_list",
               {kExampleAddress,
                {{"ipv4_address", "10.0.1.1"}, {"ipv4_netmask", "255.255.0.0"}}}}}}},
           {"duplexity", "full"}}}}},
       {{2, R"({"ethernet":{"trap-source":1,"ip":{"uuid":"ip-uuid","dhcp":1,"address-list":[)"
            R"({"ipv4-address":"10.0.0.1","ipv4-netmask":"255.255.255.0"},)"
            R"({"ipv4-address":"10.0.1.1","ipv4-netmask":"255.255.0.0"}]},"uuid":"e-uuid",)"
            R"("speed":"1000","ifnum":2,"l3-vlan-fwd-disable":1,"duplexity":"full","mtu":1500,)"
            R"("load-interval":300,"action":"enable","flow-control":1}})"}},
       "2"},
      {"interfaces in ascending order, whatever the order of their elements",
       {{"ethernet_list",
         {{{"ifnum", 3}, {"speed", "auto"}, {"ip", {{{"address_list", {json::object()}}}}}},
          {{"ifnum", 1}, {"ip", {{{"address_list", {kExampleAddress}}}}}}}}},
       {{1,
         R"({"ethernet":{"ip":{"address-list":[{"ipv4-address":"10.0.0.1","ipv4-netmask":"255.255.255.0"}]},"ifnum":1}})"},
        {3, R"({"ethernet":{"ip":{"address-list":[{}]},"speed":"auto","ifnum":3}})"}},
       "1,3"},
      {"unset ifnum is interface 0",
       {{"ethernet_list", {{{"mtu", 9000}, {"ip", {{{"address_list", {kExampleAddress}}}}}}}}},
       {{0,
         R"({"ethernet":{"ip":{"address-list":[{"ipv4-address":"10.0.0.1","ipv4-netmask":"255.255.255.0"}]},"mtu":9000}})"}},
       "0"},
      {"no interfaces", json::object(), {}, ferrox::kNoInterfaces},
  };
}

TEST(FerroxEthernet, DocumentsAndIdentityFromResourceData) {
  const sdk::Resource resource = ferrox::resourceEthernet();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    sdk::ResourceData d = testsupport::resourceData(resource, c.config);
    std::map<int64_t, client::Ethernet> ethernets = ferrox::dataToEthernet(d);
    std::map<int64_t, std::string> bodies;
    // Encoding record by record keeps the interface number as the map key, so one comparison
    // covers the set of interfaces as well as their documents.
    for (const auto& [ifnum, e] : ethernets) bodies[ifnum] = client::wire::encode(e);
    EXPECT_EQ(bodies, c.bodies);
    EXPECT_EQ(ferrox::ethernetIdentity(ethernets), c.identity);
    // The identity is reached by two routes, from the built records above and here straight from
    // the attribute values. Both must give the same text, or an identity computed before the
    // records exist would disagree with the one computed from them.
    EXPECT_EQ(resource.identity(testsupport::valueOf(resource.schema, c.config)), c.identity);
  }
}

TEST(FerroxEthernet, PlannedIdentityWaitsForUnknownInterfaceNumbers) {
  const sdk::Resource resource = ferrox::resourceEthernet();
  sdk::Value values = testsupport::valueOf(resource.schema, json::object());
  // The unknown value takes the type of the attribute it replaces, so the object keeps the shape
  // the schema implies. With the whole list unknown, even the number of interfaces is open and no
  // identity can be given.
  sdk::Value unknownList =
      values.withAttr("ethernet_list", sdk::Value::Unknown(values.attr("ethernet_list").type()));
  EXPECT_EQ(resource.identity(unknownList), std::nullopt);

  sdk::Value one = testsupport::valueOf(
      resource.schema,
      {{"ethernet_list", {{{"ifnum", 1}, {"ip", {{{"address_list", {kExampleAddress}}}}}}}}});
  const sdk::Value& element = one.attr("ethernet_list").elements()[0];
  // Here the list is known and one number inside it is not. Unknown differs from unset: an unset
  // ifnum counts as interface 0 and yields "0", whereas an unknown one must hold back the whole
  // identity.
  sdk::Value unknownIfnum = one.withAttr(
      "ethernet_list",
      sdk::Value::List(element.type(),
                       {element.withAttr("ifnum", sdk::Value::Unknown(sdk::Type::Number()))}));
  EXPECT_EQ(resource.identity(unknownIfnum), std::nullopt);
}

// Two elements of one interface are refused at validation, on the repeating element and
// naming the interface; a number not known yet is not refused.
TEST(FerroxEthernet, RepeatedInterfaceNumbersAreRefused) {
  const sdk::Resource resource = ferrox::resourceEthernet();
  const json ip = {{{"address_list", {kExampleAddress}}}};
  // std::nullopt leaves the ifnum key out altogether, which lets the table tell an unset number
  // from an explicit 0.
  auto element = [&](std::optional<int> ifnum) {
    json e = {{"ip", ip}};
    if (ifnum) e["ifnum"] = *ifnum;
    return e;
  };
  // The path and summary must match in full; detail needs only to occur somewhere in the message,
  // so rows may quote just a part of it.
  struct Refusal {
    std::string path, summary, detail;
  };
  // An empty refused list means that the elements must pass without a diagnostic.
  struct Check {
    const char* name;
    json elements;
    std::vector<Refusal> refused;
  };
  // Paths count elements from 0 while the message counts blocks from 1: with numbers 3, 1, 3 the
  // repeat is at ethernet_list.2.ifnum and is called the 3rd block. A repeat is reported against
  // the first holder of the number, not the one just before it, so 2, 2, 2 gives two diagnostics,
  // 1st with 2nd and 1st with 3rd.
  const Check checks[] = {
      {"distinct numbers", {element(1), element(2)}, {}},
      {"a number given again",
       {element(3), element(1), element(3)},
       {{"ethernet_list.2.ifnum", "Duplicate ethernet interface 3",
         "The 1st and the 3rd ethernet_list blocks both set interface 3."}}},
      {"a number given three times",
       {element(2), element(2), element(2)},
       {{"ethernet_list.1.ifnum", "Duplicate ethernet interface 2",
         "The 1st and the 2nd ethernet_list blocks"},
        {"ethernet_list.2.ifnum", "Duplicate ethernet interface 2",
         "The 1st and the 3rd ethernet_list blocks"}}},
      {"two unset numbers are both interface 0",
       {element(std::nullopt), element(std::nullopt)},
       {{"ethernet_list.1.ifnum", "Duplicate ethernet interface 0",
         "an unset ifnum is interface 0"}}},
      {"an unset number and 0",
       {element(0), element(std::nullopt)},
       {{"ethernet_list.1.ifnum", "Duplicate ethernet interface 0", "both set interface 0"}}},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.name);
    sdk::Diagnostics diags =
        resource.validate(testsupport::valueOf(resource.schema, {{"ethernet_list", c.elements}}));
    // Must be an ASSERT: the loop indexes the diagnostics by the expected count and would read
    // past their end if there were fewer.
    ASSERT_EQ(diags.items().size(), c.refused.size());
    for (size_t i = 0; i < c.refused.size(); ++i) {
      const sdk::Diagnostic& got = diags.items()[i];
      EXPECT_EQ(got.severity, sdk::Diagnostic::Severity::Error);
      EXPECT_EQ(sdk::pathText(got.attribute), c.refused[i].path);
      EXPECT_EQ(got.summary, c.refused[i].summary);
      EXPECT_NE(got.detail.find(c.refused[i].detail), std::string::npos) << got.detail;
    }
  }

  // An interface number that is not known yet (it comes from another resource) is not refused,
  // even beside a number it may turn out to repeat.
  sdk::Value two =
      testsupport::valueOf(resource.schema, {{"ethernet_list", {element(1), element(1)}}});
  const sdk::Value::Elements& elements = two.attr("ethernet_list").elements();
  // Both elements start as interface 1, which would be refused. Replacing only the second number
  // with an unknown one has to silence the check, since the final number may still differ.
  sdk::Value unknownSecond = two.withAttr(
      "ethernet_list",
      sdk::Value::List(
          elements[0].type(),
          {elements[0], elements[1].withAttr("ifnum", sdk::Value::Unknown(sdk::Type::Number()))}));
  EXPECT_TRUE(resource.validate(unknownSecond).empty());
  // The check must also cope with a list that is itself unknown and has no elements to walk.
  EXPECT_TRUE(resource
                  .validate(two.withAttr("ethernet_list",
                                         sdk::Value::Unknown(two.attr("ethernet_list").type())))
                  .empty());
}

// The records the resource leaves empty still follow their tables: every key, in order.
TEST(FerroxEthernet, EveryFieldOfTheDocumentInDeclarationOrder) {
  client::Ethernet e;
  // A reference into e, so the assignment below fills the document that is encoded.
  client::EthernetInstance& i = e.UUID;
  // No two fields share a value, so a table entry bound to the wrong member shows up in the text.
  // C++ wants designated initializers in declaration order, and the expected JSON lists its keys
  // in that same order; a field moved in the record has to move in both places.
  i = {.FecForcedOn = 1,
       .TrapSource = 2,
       .Dhcp = {"u", 1, {{"a", "m"}}},
       .UUID = "v",
       .Speed = "s",
       .MediaTypeCopper = 3,
       .Ifnum = 4,
       .L3VlanFwdDisable = 5,
       .RemoveVlanTag = 6,
       .MonitorList = {{7, "both", 8}},
       .CPUProcess = 9,
       .AutoNegEnable = 10,
       .TrafficDistributionMode = "t",
       .TrunkGroupList = {{"w", 11, "ut", {12, 13}, "active", "short", "static", 14, 15}},
       .CPUProcessDir = "d",
       .Name = "n",
       .Duplexity = "x",
       .UserTag = "y",
       .Mtu = 16,
       .SamplingEnable = {{"all"}},
       .LoadInterval = 17,
       .Action = "z",
       .FecForcedOff = 18,
       .FlowControl = 19};
  EXPECT_EQ(client::wire::encode(e),
            R"({"ethernet":{"fec-forced-on":1,"trap-source":2,"ip":{"uuid":"u","dhcp":1,)"
            R"("address-list":[{"ipv4-address":"a","ipv4-netmask":"m"}]},"uuid":"v","speed":"s",)"
            R"("media-type-copper":3,"ifnum":4,"l3-vlan-fwd-disable":5,"remove-vlan-tag":6,)"
            R"("monitor-list":[{"monitor-vlan":7,"monitor":"both","mirror-index":8}],)"
            R"("cpu-process":9,"auto-neg-enable":10,"traffic-distribution-mode":"t",)"
            R"("trunk-group-list":[{"uuid":"w","trunk-number":11,"user-tag":"ut",)"
            R"("udld-timeout-cfg":{"slow":12,"fast":13},"mode":"active","timeout":"short",)"
            R"("type":"static","admin-key":14,"port-priority":15}],"cpu-process-dir":"d",)"
            R"("name":"n","duplexity":"x","user-tag":"y","mtu":16,)"
            R"("sampling-enable":[{"counters1":"all"}],"load-interval":17,"action":"z",)"
            R"("fec-forced-off":18,"flow-control":19}})");
  // Unset scalars and lists vanish from the output, but a nested record held by value is written
  // even when empty, here as "ip":{} and below as "udld-timeout-cfg":{}.
  EXPECT_EQ(client::wire::encode(client::Ethernet{}), R"({"ethernet":{"ip":{}}})");
  EXPECT_EQ(client::wire::encode(client::TrunkGroupList{}), R"({"udld-timeout-cfg":{}})");
}

}  // namespace
