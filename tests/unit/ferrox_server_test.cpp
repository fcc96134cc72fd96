// The real-server document: the mapping from a resource's data to the request body, and the
// plan-time checks of the resource type.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "client/Server.h"
#include "ferrox/resource_ferrox_server.h"
#include "sdk/ResourceData.h"
#include "sdk/Schema.h"
#include "sdk/Value.h"
#include "support/resource_data.h"

namespace {

// Turns a JSON configuration into the exact request body for a server by way of resourceData,
// dataToServer and encode. The table of cases compares those bodies as text, so key order,
// escaping and left-out keys are all fixed by it. The other tests approach the same resource from
// its schema, its plan-time validation and its identity, and decode device replies into
// client::Server. Each test builds its own resource or document, so they can run in any order.
std::string bodyOf(const nlohmann::json& config) {
  sdk::ResourceData d = testsupport::resourceData(ferrox::resourceServer(), config);
  return client::wire::encode(ferrox::dataToServer(d));
}

// The configuration is parsed when its row runs, so it may contain spaces and line breaks. The
// body is compared unparsed and must contain neither.
struct Case {
  const char* what;
  const char* config;  // JSON of the configured attributes
  const char* body;    // the exact document sent
};

// An attribute that is not set gives no key, but an empty entry in a list is kept as {}, so
// positions in the list survive. Keys follow the document's order: name comes first in the
// configurations and after port-list and host in the bodies. In the last row the numbers other
// than the port's 80 run from 1 to 23 without a repeat, so two swapped number fields would change
// the body.
const Case kCases[] = {
    {"nothing set", R"({})", R"({"server":{}})"},
    {"a port with number and protocol",
     R"({"name":"s1","host":"10.0.0.5","port_list":[{"port_number":80,"protocol":"tcp"}]})",
     R"({"server":{"port-list":[{"protocol":"tcp","port-number":80}],"host":"10.0.0.5","name":"s1"}})"},
    {"an alternate port carries all three values",
     R"({"name":"s1","port_list":[{"port_number":80,
         "alternate_port":[{"alternate":2,"alternate_name":"s2","alternate_server_port":8080}]}]})",
     R"({"server":{"port-list":[{"alternate-port":[{"alternate-name":"s2","alternate":2,)"
     R"("alternate-server-port":8080}],"port-number":80}],"name":"s1"}})"},
    {"an alternate server",
     R"({"name":"s1","alternate_server":[{"alternate":2,"alternate_name":"s2"}]})",
     R"({"server":{"alternate-server":[{"alternate-name":"s2","alternate":2}],"name":"s1"}})"},
    {"empty entries at every level",
     R"({"name":"s1","port_list":[{},{"sampling_enable":[{}],"alternate_port":[{}]}],
         "sampling_enable":[{}],"alternate_server":[{}]})",
     R"({"server":{"port-list":[{},{"sampling-enable":[{}],"alternate-port":[{}]}],)"
     R"("alternate-server":[{}],"name":"s1","sampling-enable":[{}]}})"},
    {"entries keep the configuration's order",
     R"({"name":"s1","port_list":[{"port_number":443},{"port_number":80}],
         "sampling_enable":[{"counters1":"all"},{"counters1":"total-conn"}]})",
     R"({"server":{"port-list":[{"port-number":443},{"port-number":80}],"name":"s1",)"
     R"("sampling-enable":[{"counters1":"all"},{"counters1":"total-conn"}]}})"},
    {"every attribute at every level",
     R"({"name":"s1","host":"10.0.0.5","fqdn_name":"s1.example","resolve_as":"resolve-to-ipv4",
         "server_ipv6_addr":"2001:db8::5","ipv6":"2001:db8::6","external_ip":"192.0.2.5",
         "action":"enable","template_server":"ts1","health_check":"hc1",
         "health_check_shared":"hcs1","stats_data_action":"stats-data-enable","user_tag":"tag<&>",
         "uuid":"u-1","health_check_disable":1,"shared_partition_health_check":2,"weight":3,
         "slow_start":4,"spoofing_cache":5,"conn_limit":6,"conn_resume":7,"extended_stats":8,
         "no_logging":9,
         "port_list":[{"port_number":80,"range":10,"protocol":"tcp","action":"disable",
           "weight":11,"conn_limit":12,"conn_resume":13,"no_ssl":14,"support_http2":15,
           "template_port":"tp1","template_server_ssl":"tss1","health_check":"phc",
           "health_check_disable":16,"health_check_follow_port":17,
           "follow_port_protocol":"udp","rport_health_check_shared":"rhcs",
           "shared_rport_health_check":18,"stats_data_action":"stats-data-disable",
           "extended_stats":19,"no_logging":20,"user_tag":"ptag","uuid":"u-2",
           "alternate_port":[{"alternate":21,"alternate_name":"alt","alternate_server_port":22}],
           "sampling_enable":[{"counters1":"curr-conn"}]}],
         "alternate_server":[{"alternate":23,"alternate_name":"s9"}],
         "sampling_enable":[{"counters1":"all"}]})",
     R"({"server":{"health-check-disable":1,"port-list":[{"health-check-disable":16,)"
     R"("protocol":"tcp","weight":11,"shared-rport-health-check":18,)"
     R"("stats-data-action":"stats-data-disable","health-check-follow-port":17,)"
     R"("template-port":"tp1","conn-limit":12,"uuid":"u-2","support-http2":15,)"
     R"("sampling-enable":[{"counters1":"curr-conn"}],"no-ssl":14,)"
     R"("follow-port-protocol":"udp","template-server-ssl":"tss1",)"
     R"("alternate-port":[{"alternate-name":"alt","alternate":21,"alternate-server-port":22}],)"
     R"("port-number":80,"extended-stats":19,"rport-health-check-shared":"rhcs",)"
     R"("conn-resume":13,"user-tag":"ptag","range":10,"action":"disable",)"
     R"("health-check":"phc","no-logging":20}],"stats-data-action":"stats-data-enable",)"
     R"("slow-start":4,"weight":3,"spoofing-cache":5,"resolve-as":"resolve-to-ipv4",)"
     R"("conn-limit":6,"uuid":"u-1","fqdn-name":"s1.example","external-ip":"192.0.2.5",)"
     R"("health-check-shared":"hcs1","ipv6":"2001:db8::6","template-server":"ts1",)"
     R"("server-ipv6-addr":"2001:db8::5","alternate-server":[{"alternate-name":"s9",)"
     R"("alternate":23}],"shared-partition-health-check":2,"host":"10.0.0.5",)"
     R"("extended-stats":8,"conn-resume":7,"name":"s1","user-tag":"tag\u003c\u0026\u003e",)"
     R"("sampling-enable":[{"counters1":"all"}],"action":"enable","health-check":"hc1",)"
     R"("no-logging":9}})"},
};

TEST(FerroxServer, MapsConfigurationsToDocuments) {
  for (const Case& c : kCases) {
    // Malformed JSON in a row makes parse throw, which fails the test rather than skipping the
    // row.
    EXPECT_EQ(bodyOf(nlohmann::json::parse(c.config)), c.body) << c.what;
  }
}

TEST(FerroxServer, SchemaHoldsEveryDocumentKey) {
  const sdk::SchemaMap schema = ferrox::resourceServer().schema;
  size_t count = 0;
  // A lambda cannot refer to itself by name, so it receives itself as the first argument. The
  // return type is spelled out because it could not be deduced while the body calls itself.
  auto walk = [&](auto&& self, const sdk::SchemaMap& m) -> void {
    for (const auto& [name, s] : m) {
      ++count;
      // This holds for name as well: the schema leaves it optional, and validate is what reports
      // it when missing.
      EXPECT_FALSE(s.required) << name;
      EXPECT_FALSE(s.description.empty()) << name;  // every attribute is described
      // Only lists have nested attributes here, so elem is dereferenced for that kind alone.
      if (s.kind == sdk::Schema::Kind::List) self(self, *s.elem);
    }
  };
  walk(walk, schema);
  // The sum over all levels: 26 at the top, 24 in port_list, 3 in its alternate_port, 1 in its
  // sampling_enable, 2 in alternate_server and 1 in the top sampling_enable. A list counts as one
  // attribute in addition to its contents, so adding or removing an attribute means changing this
  // number.
  EXPECT_EQ(count, 57u);
}

// A name that is absent or empty is an error, while one still unknown at plan time passes.
TEST(FerroxServer, RejectsAConfigurationWithoutName) {
  const sdk::Resource r = ferrox::resourceServer();
  const sdk::SchemaMap& schema = r.schema;
  EXPECT_TRUE(r.validate(testsupport::valueOf(schema, nlohmann::json::object())).hasError());
  EXPECT_TRUE(r.validate(testsupport::valueOf(schema, {{"name", ""}})).hasError());
  EXPECT_FALSE(r.validate(testsupport::valueOf(schema, {{"name", "s1"}})).hasError());
  // The unknown value is put in after the conversion, because JSON cannot express it.
  sdk::Value unknownName = testsupport::valueOf(schema, nlohmann::json::object())
                               .withAttr("name", sdk::Value::Unknown(sdk::Type::String()));
  EXPECT_FALSE(r.validate(unknownName).hasError());
  auto diags = r.validate(testsupport::valueOf(schema, nlohmann::json::object()));
  // Exactly one diagnostic is expected, and the assertion also guards the access to the first item
  // below.
  ASSERT_EQ(diags.items().size(), 1u);
  EXPECT_EQ(diags.items()[0].attribute.at(0).name, "name");

  // The name alone is the identity, so changing it replaces the server instead of updating it.
  EXPECT_EQ(r.replaceOnChange, std::vector<std::string>{"name"});
  EXPECT_EQ(r.identity(testsupport::valueOf(schema, {{"name", "s1"}})), "s1");
}

// decode returns a true value on failure. A reply without the "server" key is not a failure: it is
// accepted and leaves the document empty, so a caller cannot learn from decode that the device
// answered with an error status.
TEST(FerroxServer, DecodesDeviceReplies) {
  client::Server doc;
  EXPECT_FALSE(client::wire::decode(R"({"response":{"status":"fail"}})", doc));
  EXPECT_EQ(client::wire::encode(doc), R"({"server":{}})");
  // A fresh document, so the values checked below can only come from this reply.
  client::Server got;
  EXPECT_FALSE(client::wire::decode(
      R"({"server":{"name":"s1","port-list":[{"port-number":80,"alternate-port":[{"alternate":5}]}]}})",
      got));
  // The members are not named after their keys: "port-list" is read into PortNumber and
  // "alternate-port" into AlternateName. The size is asserted first because the next line indexes
  // the list.
  ASSERT_EQ(got.Name.PortNumber.size(), 1u);
  EXPECT_EQ(got.Name.PortNumber[0].AlternateName.at(0).Alternate, 5);
  // Unlike encode, render prints zeros and leaves a gap for an empty string: "", 5 and 0 become "{
  // 5 0}".
  EXPECT_EQ(client::wire::render(client::AlternatePort{"", 5, 0}), "{ 5 0}");
  client::Server empty;
  // Empty text is not a JSON document, so this is a decoding error, unlike the reply above that
  // merely lacks the expected key.
  EXPECT_TRUE(client::wire::decode("", empty));
}

}  // namespace
