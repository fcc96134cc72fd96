// The route document built from a resource's data, the route path on the device, and the
// plan-time checks of ferrox_rib_route.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "client/RibRoute.h"
#include "ferrox/resource_ferrox_rib_route.h"
#include "sdk/Value.h"
#include "support/resource_data.h"

namespace ferrox {
namespace {

// Checks the route resource from three sides: the body and identity built from a configuration,
// the request path built from an identity, and the plan-time rules. Configurations pass through
// resourceData and dataToRibRoute into a client::Rib, whose encoded text and Instance string are
// then compared with literals. Validation works on sdk values instead, since it must also handle
// attributes that are still unknown. An identity is the destination, "+/" and the mask, and the
// mapping, the path builder and the resource's identity function have to agree on that form.
struct MappingCase {
  const char* what;
  nlohmann::json config;
  // Compared as text, so key order, escapes and left-out keys all count.
  const char* body;
  // Either part may be empty, so an empty configuration still has the identity "+/".
  const char* identity;
};

TEST(FerroxRibRoute, MapsConfigurationToDocument) {
  // The JSON library reads a braced list as an object when every element is a pair that starts
  // with a string. The extra braces around a hop's pairs therefore make an array holding one
  // object, and dropping them would turn the list into a plain object.
  const MappingCase cases[] = {
      {"no next hop",
       {{"ip_dest_addr", "10.1.1.0"}, {"ip_mask", "24"}},
       R"({"rib":{"ip-dest-addr":"10.1.1.0","ip-mask":"24"}})",
       "10.1.1.0+/24"},
      {"one IPv4 next hop",
       {{"ip_dest_addr", "10.1.1.0"},
        {"ip_mask", "24"},
        {"ip_nexthop_ipv4", {{{"ip_next_hop", "10.0.0.1"}, {"distance_nexthop_ip", 1}}}}},
       R"({"rib":{"ip-nexthop-ipv4":[{"ip-next-hop":"10.0.0.1","distance-nexthop-ip":1}],)"
       R"("ip-dest-addr":"10.1.1.0","ip-mask":"24"}})",
       "10.1.1.0+/24"},
      {"nothing set", nlohmann::json::object(), R"({"rib":{}})", "+/"},
      {"dotted mask, two hops in order, one at distance 0",
       {{"ip_dest_addr", "10.1.1.0"},
        {"ip_mask", "255.255.255.0"},
        {"ip_nexthop_ipv4",
         {{{"ip_next_hop", "10.0.0.2"}, {"distance_nexthop_ip", 5}},
          {{"ip_next_hop", "10.0.0.1"}}}}},
       R"({"rib":{"ip-nexthop-ipv4":[{"ip-next-hop":"10.0.0.2","distance-nexthop-ip":5},)"
       R"({"ip-next-hop":"10.0.0.1"}],"ip-dest-addr":"10.1.1.0","ip-mask":"255.255.255.0"}})",
       "10.1.1.0+/255.255.255.0"},
      {"every attribute at every level",
       {{"ip_dest_addr", "192.168.0.0"},
        {"ip_mask", "16"},
        {"uuid", "u-1"},
        {"ip_nexthop_ipv4",
         {{{"ip_next_hop", "10.0.0.1"},
           {"distance_nexthop_ip", 2},
           {"description_nexthop_ip", "primary <a&b>"}},
          {{"ip_next_hop", "10.0.0.9"},
           {"distance_nexthop_ip", 3},
           {"description_nexthop_ip", "backup"}}}},
        {"ip_nexthop_lif", {{{"lif", 7}, {"description_nexthop_lif", "lif seven"}}}},
        {"ip_nexthop_tunnel",
         {{{"tunnel", 4},
           {"ip_next_hop_tunnel", "172.16.0.1"},
           {"distance_nexthop_tunnel", 9},
           {"description_nexthop_tunnel", "via tunnel"}}}},
        {"ip_nexthop_partition",
         {{{"partition_name", "p2"},
           {"vrid_num_in_partition", 3},
           {"description_nexthop_partition", "other partition"},
           {"description_partition_vrid", "vrid three"}}}}},
       R"({"rib":{"ip-nexthop-lif":[{"description-nexthop-lif":"lif seven","lif":7}],)"
       R"("ip-nexthop-ipv4":[{"description-nexthop-ip":"primary \u003ca\u0026b\u003e",)"
       R"("ip-next-hop":"10.0.0.1","distance-nexthop-ip":2},)"
       R"({"description-nexthop-ip":"backup","ip-next-hop":"10.0.0.9","distance-nexthop-ip":3}],)"
       R"("uuid":"u-1","ip-dest-addr":"192.168.0.0",)"
       R"("ip-nexthop-tunnel":[{"tunnel":4,"ip-next-hop-tunnel":"172.16.0.1",)"
       R"("distance-nexthop-tunnel":9,"description-nexthop-tunnel":"via tunnel"}],)"
       R"("ip-nexthop-partition":[{"partition-name":"p2","vrid-num-in-partition":3,)"
       R"("description-nexthop-partition":"other partition",)"
       R"("description-partition-vrid":"vrid three"}],"ip-mask":"16"}})",
       "192.168.0.0+/16"},
  };
  for (const auto& c : cases) {
    // Both checks below can fail for the same row, so the trace names the row for either.
    SCOPED_TRACE(c.what);
    client::Rib doc = dataToRibRoute(testsupport::resourceData(resourceRibRoute(), c.config));
    EXPECT_EQ(client::wire::encode(doc), c.body);
    // The identity lives only in the record; no expected body above contains it.
    EXPECT_EQ(doc.UUID.Instance, c.identity);
  }
}

// A false result from decode means the reply was accepted. The reply offers "-" and "Instance" as
// keys and neither may reach the Instance member, while the unknown key "bogus" must not make the
// decode fail.
TEST(FerroxRibRoute, RepliesNeverFillTheIdentity) {
  client::Rib doc;
  EXPECT_FALSE(client::wire::decode(
      R"({"rib":{"ip-dest-addr":"10.1.1.0","ip-mask":"24","-":"x","Instance":"y","bogus":[1]}})",
      doc));
  EXPECT_EQ(doc.UUID.IPDestAddr, "10.1.1.0");
  EXPECT_EQ(doc.UUID.Instance, "");
  EXPECT_EQ(client::wire::render(doc), "{{[] []  10.1.1.0 [] [] 24 }}");
}

// The first "+/" is the separator and stays as it is; the text on each side is percent-encoded by
// itself. "1+1+/a+/b" splits into "1+1" and "a+/b", which gives "1%2B1+/a%2B%2Fb". An identity
// without a separator is encoded whole.
TEST(FerroxRibRoute, PathKeepsSeparatorBetweenEncodedParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.1.1.0+/24", "10.1.1.0+/24"},
      {"10.1.1.0+/255.255.255.0", "10.1.1.0+/255.255.255.0"},
      {"+/", "+/"},
      {"10.1.1.0/8?x#y+/2%4", "10.1.1.0%2F8%3Fx%23y+/2%254"},
      {"1+1+/a+/b", "1%2B1+/a%2B%2Fb"},
      {"no/separator", "no%2Fseparator"},
  };
  for (const auto& [identity, path] : cases) {
    EXPECT_EQ(client::ribRoutePath(identity), path) << identity;
  }
}

// Null and empty strings both count as missing. An unknown value does not, because it may still
// turn out to be valid when the configuration is applied.
TEST(FerroxRibRoute, PlanNeedsDestinationAndMask) {
  sdk::Resource r = resourceRibRoute();
  // Starts from a value with nothing set and puts both attributes in directly, because JSON has no
  // way to write an unknown value.
  auto config = [](sdk::Value dest, sdk::Value mask) {
    sdk::Value v = testsupport::valueOf(resourceRibRoute().schema, nlohmann::json::object());
    return v.withAttr("ip_dest_addr", std::move(dest)).withAttr("ip_mask", std::move(mask));
  };
  const sdk::Value str = sdk::Value::Null(sdk::Type::String());
  const sdk::Value unknown = sdk::Value::Unknown(sdk::Type::String());
  struct Case {
    sdk::Value dest, mask;
    // Names in the order the diagnostics are expected, since the vectors are compared element by
    // element.
    std::vector<std::string> missing;
    // Empty when the identity cannot be worked out yet, which differs from "+/", the identity of
    // two missing parts.
    std::optional<std::string> identity;
  };
  const Case cases[] = {
      {sdk::Value::String("10.1.1.0"), sdk::Value::String("24"), {}, "10.1.1.0+/24"},
      {str, sdk::Value::String("24"), {"ip_dest_addr"}, "+/24"},
      {sdk::Value::String("10.1.1.0"), sdk::Value::String(""), {"ip_mask"}, "10.1.1.0+/"},
      {str, str, {"ip_dest_addr", "ip_mask"}, "+/"},
      {unknown, sdk::Value::String("24"), {}, std::nullopt},
  };
  for (const auto& c : cases) {
    sdk::Value v = config(c.dest, c.mask);
    SCOPED_TRACE(v.debugString());
    sdk::Diagnostics diags = r.validate(v);
    std::vector<std::string> flagged;
    for (const auto& d : diags.items()) {
      EXPECT_EQ(d.severity, sdk::Diagnostic::Severity::Error);
      // Stops the test here if the path is not a single step, so the index on the next line stays
      // in range.
      ASSERT_EQ(d.attribute.size(), 1u);
      flagged.push_back(d.attribute[0].name);
    }
    EXPECT_EQ(flagged, c.missing);
    EXPECT_EQ(r.identity(v), c.identity);
  }
  // Both attributes are part of the identity, so a change to either one means another route. The
  // extra parentheses keep the macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(r.replaceOnChange, (std::vector<std::string>{"ip_dest_addr", "ip_mask"}));
}

}  // namespace
}  // namespace ferrox
