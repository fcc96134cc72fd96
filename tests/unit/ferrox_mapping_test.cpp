// The table-derived mapping in both directions: every attribute of every resource type set to a
// distinct value goes to the record, to the device's JSON and back to the same attributes;
// what a document lacks stays null; the blocks a reply never fills and the attributes without
// a device key are never read back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "client/Ethernet.h"
#include "client/RibRoute.h"
#include "client/Server.h"
#include "client/ServiceGroup.h"
#include "client/VirtualServer.h"
#include "ferrox/mapping.h"
#include "ferrox/refresh.h"
#include "ferrox/resource_ferrox_ethernet.h"
#include "ferrox/resource_ferrox_rib_route.h"
#include "ferrox/resource_ferrox_server.h"
#include "ferrox/resource_ferrox_service_group.h"
#include "ferrox/resource_ferrox_virtual_server.h"
#include "support/resource_data.h"

namespace ferrox {
namespace {

using nlohmann::json;

// A configuration that sets every attribute of `schema` to its own value ("v7", 7), with two
// entries in each list of blocks (one where the list takes at most one).
json everyAttribute(const sdk::SchemaMap& schema, int& counter) {
  json out = json::object();
  for (const auto& [name, s] : schema) {
    ++counter;
    switch (s.kind) {
      case sdk::Schema::Kind::String:
        out[name] = "v" + std::to_string(counter);
        break;
      case sdk::Schema::Kind::Int:
        out[name] = counter;
        break;
      case sdk::Schema::Kind::Bool:
        out[name] = true;
        break;
      case sdk::Schema::Kind::List: {
        json entries = json::array();
        for (int i = 0; i < (s.maxItems == 1 ? 1 : 2); ++i) {
          entries.push_back(everyAttribute(*s.elem, counter));
        }
        out[name] = entries;
        break;
      }
    }
  }
  return out;
}

json everyAttribute(const sdk::SchemaMap& schema) {
  int counter = 0;
  return everyAttribute(schema, counter);
}

// `config` without the attribute at `path` ("port_list.ipv6_acl": in every port_list entry).
void erase(json& config, const std::string& path) {
  size_t dot = path.find('.');
  if (dot == std::string::npos) {
    config.erase(path);
    return;
  }
  for (json& entry : config[path.substr(0, dot)]) erase(entry, path.substr(dot + 1));
}

// Values compare by their readable form, so that a failure shows what differs.
std::string shown(const sdk::Value& v) { return v.debugString(); }

// The parsed body of a document, one level in (below its wrapper key).
template <client::wire::Record Doc>
json innerOf(const Doc& doc, const std::string& wrapper) {
  return json::parse(client::wire::encode(doc)).at(wrapper);
}

TEST(FerroxMapping, EveryAttributeOfAServiceGroupComesBack) {
  const sdk::Resource resource = resourceServiceGroup();
  const json config = everyAttribute(resource.schema);
  json body = innerOf(dataToSg(testsupport::resourceData(resource, config)), "service-group");
  EXPECT_EQ(
      shown(asState(mapping::attributesOf<client::ServiceGroupInstance>(body, resource.schema),
                    resource.schema)),
      shown(testsupport::valueOf(resource.schema, config)));
}

TEST(FerroxMapping, EveryAttributeOfARealServerComesBack) {
  const sdk::Resource resource = resourceServer();
  const json config = everyAttribute(resource.schema);
  json body = innerOf(dataToServer(testsupport::resourceData(resource, config)), "server");
  EXPECT_EQ(shown(asState(mapping::attributesOf<client::ServerInstance>(body, resource.schema),
                          resource.schema)),
            shown(testsupport::valueOf(resource.schema, config)));
}

TEST(FerroxMapping, EveryAttributeOfARouteComesBack) {
  const sdk::Resource resource = resourceRibRoute();
  const json config = everyAttribute(resource.schema);
  json body = innerOf(dataToRibRoute(testsupport::resourceData(resource, config)), "rib");
  EXPECT_EQ(shown(asState(mapping::attributesOf<client::RibInst>(body, resource.schema),
                          resource.schema)),
            shown(testsupport::valueOf(resource.schema, config)));
}

TEST(FerroxMapping, EveryAttributeOfAnEthernetInterfaceComesBack) {
  const sdk::Resource resource = resourceEthernet();
  const json config = everyAttribute(resource.schema);
  auto ethernets = dataToEthernet(testsupport::resourceData(resource, config));
  ASSERT_EQ(ethernets.size(), 2u);
  const sdk::SchemaMap& element = *resource.schema.at("ethernet_list").elem;
  for (size_t i = 0; i < 2; ++i) {
    const json& entry = config["ethernet_list"][i];
    json body = innerOf(ethernets.at(entry["ifnum"].get<int64_t>()), "ethernet");
    EXPECT_EQ(
        shown(asState(mapping::attributesOf<client::EthernetInstance>(body, element), element)),
        shown(testsupport::valueOf(element, entry)));
  }
}

// The virtual server's blocks that only the provider sends, and the attributes without a
// device key, are sent (the blocks) or not (the attributes) but never read back.
TEST(FerroxMapping, AVirtualServerComesBackWithoutWhatTheDeviceNeverFills) {
  const sdk::Resource resource = resourceVirtualServer();
  const std::set<std::string> neverRead = {"migrate_vip",
                                           "port_list.sampling_enable",
                                           "port_list.acl_id_list",
                                           "port_list.qrule_scripts",
                                           "port_list.auth_cfg",
                                           "template_policy_acl",
                                           "template_policy_acl_shared",
                                           "template_policy_address",
                                           "port_list.ipv6_acl"};
  const json config = everyAttribute(resource.schema);
  json expected = config;
  for (const std::string& path : neverRead) erase(expected, path);
  client::VirtalServerInstanceMain vs = dataToVs(testsupport::resourceData(resource, config));
  ASSERT_TRUE(vs.Name.migrateVip.has_value());
  ASSERT_EQ(vs.Name.Protocol.size(), 2u);
  EXPECT_EQ(vs.Name.Protocol[1].aclidList.size(), 2u);
  EXPECT_TRUE(vs.Name.Protocol[0].authCfg.has_value());
  json body = innerOf(vs, "virtual-server");
  EXPECT_EQ(shown(asState(mapping::attributesOf<client::VirtualServerMain>(body, resource.schema),
                          resource.schema)),
            shown(testsupport::valueOf(resource.schema, expected)));
}

// What the document carries fills its attribute, a zero included; a key it lacks (or holds as
// null) leaves the attribute null; a key matches without regard to letter case, as decoding
// does; a block the document lacks is null (a state makes it the empty list).
TEST(FerroxMapping, OnlyTheKeysADocumentCarriesFillAttributes) {
  const sdk::Resource resource = resourceServiceGroup();
  json body = json::parse(R"({"conn-rate":0,"LB-Method":"round-robin","protocol":null,
      "member-list":[{"name":"s1"},{}],"unknown-key":5})");
  sdk::Value got = mapping::attributesOf<client::ServiceGroupInstance>(body, resource.schema);
  EXPECT_EQ(asState(got, resource.schema),
            testsupport::valueOf(resource.schema, json::parse(R"({"conn_rate":0,
      "lb_method":"round-robin","member_list":[{"name":"s1"},{}]})")));
  EXPECT_TRUE(got.attr("protocol").isNull());
  EXPECT_TRUE(got.attr("name").isNull());
  EXPECT_TRUE(got.attr("member_list").elements()[0].attr("port").isNull());
  EXPECT_TRUE(got.attr("priorities").isNull());
  EXPECT_TRUE(got.attr("member_list").elements()[1].attr("sampling_enable").isNull());
}

// A document mapped beside the recorded values it refreshes (unchanged entries of blocks are
// then the recorded ones) refreshes them exactly as the document mapped alone: unchanged,
// changed, added and dropped entries, nested blocks, and blocks recorded empty.
TEST(FerroxMapping, MappingBesideTheRecordedValuesRefreshesThemAlike) {
  const sdk::Resource resource = resourceServiceGroup();
  const sdk::Type type = sdk::ImpliedType(resource.schema);
  struct Case {
    const char* recorded;
    const char* document;
  };
  const Case cases[] = {
      {R"({"name":"g","member_list":[{"name":"s1","port":80},{"name":"s2","port":81}]})",
       R"({"name":"g","member-list":[{"name":"s1","port":80},{"name":"s2","port":81}]})"},
      {R"({"name":"g","member_list":[{"name":"s1","port":80},{"name":"s2","port":81}]})",
       R"({"name":"g","member-list":[{"name":"s1","port":8080},{"name":"s2"},{"name":"s3"}]})"},
      {R"({"name":"g","member_list":[{"name":"s1","port":80},{"name":"s2","port":81}]})",
       R"({"name":"g","member-list":[{"name":"s1","port":80,"member-priority":3}]})"},
      {R"({"name":"g","member_list":[{"name":"s1","port":80,
          "sampling_enable":[{"counters1":"all"}]}]})",
       R"({"name":"g","member-list":[{"name":"s1","port":80,
          "sampling-enable":[{"counters1":"curr-conn"}]}]})"},
      {R"({"name":"g","member_list":[{"name":"s1","port":80,"sampling_enable":[]}]})",
       R"({"name":"g","member-list":[{"name":"s1","port":80,
          "sampling-enable":[{"counters1":"all"}]}]})"},
      {R"({"name":"g","member_list":[]})", R"({"name":"g","member-list":[{"name":"s1"}]})"},
      {R"({"name":"g","member_list":[{"name":"s1","port":80}]})", R"({"name":"g"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const sdk::Value recorded = testsupport::valueOf(resource.schema, json::parse(c.recorded));
    const json body = json::parse(c.document);
    const sdk::Value alone =
        mapping::attributesOf<client::ServiceGroupInstance>(body, resource.schema);
    const sdk::Value beside =
        mapping::attributesOf<client::ServiceGroupInstance>(body, resource.schema, type, &recorded);
    EXPECT_EQ(shown(refreshed(recorded, beside, resource.schema)),
              shown(refreshed(recorded, alone, resource.schema)));
  }
}

// The route's identity field is private: never an attribute, never read.
TEST(FerroxMapping, PrivateFieldsHaveNoAttribute) {
  const sdk::Resource resource = resourceRibRoute();
  EXPECT_EQ(resource.schema.count("_"), 0u);
  EXPECT_EQ(resource.schema.count("instance"), 0u);
  json body = json::parse(R"({"ip-dest-addr":"10.1.1.0","ip-mask":"/24","-":"x"})");
  sdk::Value got = mapping::attributesOf<client::RibInst>(body, resource.schema);
  EXPECT_EQ(got.attr("ip_dest_addr"), sdk::Value::String("10.1.1.0"));
  EXPECT_EQ(got.attributes().size(), resource.schema.size());
}

// The schema follows the table's kinds: an optional record is a block of at most one, a nested
// record a block of exactly one; exceptions add the rest.
TEST(FerroxMapping, SchemaLimitsFollowTheRecordKinds) {
  const sdk::SchemaMap vs = resourceVirtualServer().schema;
  EXPECT_EQ(vs.at("migrate_vip").maxItems, 1);
  EXPECT_FALSE(vs.at("migrate_vip").required);
  EXPECT_EQ(vs.at("port_list").elem->at("auth_cfg").maxItems, 1);
  EXPECT_EQ(vs.count("ipv6_address"), 0u);
  const sdk::SchemaMap ethernet = *resourceEthernet().schema.at("ethernet_list").elem;
  const sdk::Schema& ip = ethernet.at("ip");
  EXPECT_TRUE(ip.required);
  EXPECT_EQ(ip.minItems, 1);
  EXPECT_EQ(ip.maxItems, 1);
  EXPECT_TRUE(ip.elem->at("address_list").required);
  EXPECT_EQ(ip.elem->at("address_list").minItems, 1);
  EXPECT_EQ(ethernet.count("trunk_group_list"), 0u);
}

}  // namespace
}  // namespace ferrox
