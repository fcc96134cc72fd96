// The service-group document built from a resource's configuration: one table of
// configurations and the bodies the device receives for them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "client/ServiceGroup.h"
#include "client/wire.h"
#include "ferrox/resource_ferrox_service_group.h"
#include "support/resource_data.h"

namespace ferrox {
namespace {

using nlohmann::json;

// A body that sets every key of the document at every level, in declaration order.
const char* const kEveryKey =
    R"({"service-group":{"conn-rate":1,"reset-on-server-selection-fail":2,)"
    R"("health-check-disable":3,"protocol":"tcp","traffic-replication-mirror-ip-repl":5,)"
    R"("reset-priority-affinity":6,"priorities":[{"priority":7,"priority-action":"drop"},)"
    R"({"priority":8,"priority-action":"reset"}],"min-active-member":8,)"
    R"("member-list":[{"member-priority":4,"uuid":"mu","fqdn-name":"s1.example",)"
    R"("resolve-as":"resolve-to-ipv4","sampling-enable":[{"counters1":"curr_conn"},)"
    R"({"counters1":"total_fwd_bytes"}],"member-template":"mt","name":"s1","host":"10.0.0.1",)"
    R"("user-tag":"mtag","member-state":"enable","server-ipv6-addr":"2001:db8::1","port":80,)"
    R"("member-stats-data-disable":1},{"name":"s2","port":8080}],)"
    R"("stats-data-action":"stats-data-enable","traffic-replication-mirror-da-repl":11,)"
    R"("template-policy-shared":"tps","rpt-ext-server":13,"template-port":"tport",)"
    R"("conn-rate-grace-period":15,"l4-session-usage-duration":16,"uuid":"u-17",)"
    R"("backup-server-event-log":18,"lc-method":"least-connection","pseudo-round-robin":20,)"
    R"("shared-partition-policy-template":21,"l4-session-usage-revert-rate":22,)"
    R"("shared-partition-svcgrp-health-check":23,"template-server":"tserver",)"
    R"("svcgrp-health-check-shared":"hcs","traffic-replication-mirror":26,)"
    R"("l4-session-revert-duration":27,"traffic-replication-mirror-sa-da-repl":28,)"
    R"("lb-method":"round-robin","stateless-auto-switch":30,)"
    R"("min-active-member-action":"dynamic-priority","l4-session-usage":32,"extended-stats":33,)"
    R"("conn-rate-revert-duration":34,"strict-select":35,"name":"sg-all",)"
    R"("traffic-replication-mirror-sa-repl":37,"report-delay":38,"conn-rate-log":39,)"
    R"("l4-session-usage-log":40,"conn-rate-duration":41,)"
    R"("stateless-lb-method":"stateless-src-ip-hash","template-policy":"tpol",)"
    R"("stateless-lb-method2":"stateless-dst-ip-hash","user-tag":"tag45","sample-rsp-time":46,)"
    R"("sampling-enable":[{"counters1":"all"},{"counters1":"total_conn"}],"top-fastest":48,)"
    R"("conn-revert-rate":49,"l4-session-usage-grace-period":50,"priority-affinity":51,)"
    R"("top-slowest":52,"health-check":"hc53"}})";

// The configuration that fills a document: each key's words joined by "_" instead of "-".
json configOf(const json& document) {
  if (document.is_array()) {
    // Starting from an explicit array keeps an empty list as []; a default json value would stay
    // null if nothing were pushed.
    json out = json::array();
    for (const auto& e : document) out.push_back(configOf(e));
    return out;
  }
  // Numbers and strings are returned unchanged, so only keys are rewritten:
  // {"lc-method":"least-connection"} becomes {"lc_method":"least-connection"}, with the hyphen in
  // the value kept.
  if (!document.is_object()) return document;
  // As with arrays, an empty object has to stay {} and not become null.
  json out = json::object();
  for (const auto& [key, v] : document.items()) {
    // The key is copied because the one supplied by the iteration cannot be modified.
    std::string name = key;
    for (char& c : name) {
      if (c == '-') c = '_';
    }
    out[name] = configOf(v);
  }
  return out;
}

// The attribute names of a schema at every level, as "member_list.sampling_enable.counters1".
void namesOf(const sdk::SchemaMap& schema, const std::string& prefix, std::set<std::string>& out) {
  for (const auto& [name, s] : schema) {
    out.insert(prefix + name);
    // Only attributes with nested attributes have an elem. The prefix grows by the name and a dot,
    // so "member_list." leads to "member_list.name".
    if (s.elem) namesOf(*s.elem, prefix + name + ".", out);
  }
}
// Collects the same dotted names from a configuration. Entries of one list share a prefix without
// an index, so their names merge in the set and a key counts as present when at least one entry
// has it.
void namesOf(const json& config, const std::string& prefix, std::set<std::string>& out) {
  for (const auto& [name, v] : config.items()) {
    out.insert(prefix + name);
    if (v.is_array()) {
      for (const auto& e : v) namesOf(e, prefix + name + ".", out);
    }
  }
}

// The configuration is a json value rather than text because the last row computes it from
// kEveryKey.
struct Case {
  const char* what;
  json config;
  std::string body;
};

// The last row is a round trip: kEveryKey is parsed, its keys are renamed to attribute names, and
// the mapping must give back the same text. Parsed json objects keep their keys sorted, so the
// declaration order in the result has to come from the document and cannot leak in from the input.
TEST(FerroxServiceGroup, ConfigurationsBecomeTheseBodies) {
  const Case cases[] = {
      {"a name alone", {{"name", "sg1"}}, R"({"service-group":{"name":"sg1"}})"},
      {"keys in declaration order, not in the order of the configuration",
       {{"name", "sg1"}, {"member_list", {{{"port", 80}, {"name", "s1"}}}}, {"conn_rate", 5}},
       R"({"service-group":{"conn-rate":5,"member-list":[{"name":"s1","port":80}],"name":"sg1"}})"},
      {"nothing set", json::object(), R"({"service-group":{}})"},
      {"an empty priorities entry and one with a priority only",
       {{"priorities", {json::object(), {{"priority", 3}}}}},
       R"({"service-group":{"priorities":[{},{"priority":3}]}})"},
      {"a usage without its duration",
       {{"l4_session_usage", 5}},
       R"({"service-group":{"l4-session-usage":5}})"},
      {"a usage with its duration",
       {{"l4_session_usage", 5}, {"l4_session_usage_duration", 7}},
       R"({"service-group":{"l4-session-usage-duration":7,"l4-session-usage":5}})"},
      {"two members in order, the second empty",
       {{"member_list", {{{"name", "s1"}, {"port", 80}}, json::object()}}},
       R"({"service-group":{"member-list":[{"name":"s1","port":80},{}]}})"},
      {"a member's counters through the name-matching mapper",
       {{"member_list",
         {{{"name", "s1"},
           {"sampling_enable", {{{"counters1", "a"}}, {{"counters1", "b"}}, json::object()}}}}}},
       R"({"service-group":{"member-list":[{"sampling-enable":[{"counters1":"a"},)"
       R"({"counters1":"b"},{}],"name":"s1"}]}})"},
      {"every attribute at every level", configOf(json::parse(kEveryKey)["service-group"]),
       kEveryKey},
  };
  const sdk::Resource resource = resourceServiceGroup();
  for (const Case& c : cases) {
    // Capturing starts before the data is built and ends after encoding, so a warning printed by
    // either step is caught. Only one capture of stderr may be active at a time, so every pass
    // through the loop must reach the matching GetCapturedStderr.
    testing::internal::CaptureStderr();
    const sdk::ResourceData d = testsupport::resourceData(resource, c.config);
    const std::string body = client::wire::encode(dataToSg(d));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(body, c.body) << c.what;
    // A correct body is not enough: the mapping must also have nothing to complain about, even for
    // empty entries.
    EXPECT_EQ(warnings, "") << c.what;
  }
}

// Every key of the document has its attribute, at every level, and there are no others.
TEST(FerroxServiceGroup, SchemaMirrorsTheDocument) {
  std::set<std::string> attributes, keys;
  namesOf(resourceServiceGroup().schema, "", attributes);
  // The comparison relies on kEveryKey being complete. An attribute added to the schema without
  // its key there shows up as a difference between the sets.
  namesOf(configOf(json::parse(kEveryKey)["service-group"]), "", keys);
  // Equal sets cover both directions, an attribute without a key as well as a key without an
  // attribute.
  EXPECT_EQ(attributes, keys);
  // These flags are checked for the top level only. A maxItems of 0 applies to lists too, and the
  // table above sends more than one entry through them.
  for (const auto& [name, s] : resourceServiceGroup().schema) {
    EXPECT_TRUE(s.optional && !s.required && !s.computed && s.maxItems == 0) << name;
  }
}

// The schema marks name as optional, so it is validate that has to reject a configuration without
// it.
TEST(FerroxServiceGroup, NameIsRequiredAtPlanTimeUnlessUnknown) {
  const sdk::Resource resource = resourceServiceGroup();
  auto validate = [&](const sdk::Value& config) { return resource.validate(config); };

  EXPECT_FALSE(validate(testsupport::valueOf(resource.schema, {{"name", "sg1"}})).hasError());
  // An absent name and an empty one must be reported alike.
  for (const json& config : {json::object(), json{{"name", ""}}}) {
    const sdk::Diagnostics diags = validate(testsupport::valueOf(resource.schema, config));
    // The assertions stop the test before items and path steps that might not exist are indexed.
    ASSERT_TRUE(diags.hasError()) << config.dump();
    // A path of one step means the error points at the top-level attribute, not at the name of a
    // member.
    ASSERT_EQ(diags.items()[0].attribute.size(), 1u);
    EXPECT_EQ(diags.items()[0].attribute[0].name, "name");
  }
  // A name computed by another resource is unknown while planning. It must pass here, or such a
  // configuration could never be planned.
  const sdk::Value unknownName = testsupport::valueOf(resource.schema, json::object())
                                     .withAttr("name", sdk::Value::Unknown(sdk::Type::String()));
  EXPECT_FALSE(validate(unknownName).hasError());
  EXPECT_EQ(resource.replaceOnChange, std::vector<std::string>{"name"});
}

}  // namespace
}  // namespace ferrox
