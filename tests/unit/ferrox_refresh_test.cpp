// The refresh rules over values: what the device's document changes in the recorded attributes,
// and what it must leave alone, so that a device that fills in defaults or omits keys never
// causes a perpetual difference.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ferrox/refresh.h"
#include "support/resource_data.h"

namespace ferrox {
namespace {

using nlohmann::json;

// A small schema of every kind: scalars, a list of blocks with a nested list of blocks.
sdk::SchemaMap schema() {
  // Built from the inside out, since a list takes the schema of its entries: hops sit in members,
  // giving two levels of blocks.
  sdk::SchemaMap hop = {{"via", sdk::String()}};
  sdk::SchemaMap member = {{"name", sdk::String()}, {"port", sdk::Int()}, {"hops", sdk::List(hop)}};
  return {{"name", sdk::String()},
          {"method", sdk::String()},
          {"rate", sdk::Int()},
          {"members", sdk::List(member)}};
}

// A value of the schema from JSON; the names in `lacking` are attributes the document lacks
// (null, blocks included).
sdk::Value valueOf(const json& j, std::initializer_list<const char*> lacking = {}) {
  // A scalar missing from the JSON comes out null but a missing block comes out as the empty list,
  // so a block that the document lacks has to be set to null by name.
  sdk::Value v = testsupport::valueOf(schema(), j);
  for (const char* name : lacking) {
    // A null carries a type; taking it from the attribute being replaced keeps the object in line
    // with the schema.
    v = v.withAttr(name, sdk::Value::Null(v.attr(name).type()));
  }
  return v;
}

// One refresh: the recorded values, the device's values, the blocks to turn null on the device
// side, and the outcome.
struct Case {
  const char* what;
  json recorded;
  json device;
  std::vector<const char*> deviceLacks;
  // A block left out here means the empty list, not null.
  json expected;
};

class FerroxRefresh : public testing::TestWithParam<Case> {};

TEST_P(FerroxRefresh, FollowsTheRules) {
  const Case& c = GetParam();
  sdk::Value device = testsupport::valueOf(schema(), c.device);
  // Repeats the loop of valueOf because an initializer_list cannot be built from a vector whose
  // length is known only at run time.
  for (const char* name : c.deviceLacks) {
    device = device.withAttr(name, sdk::Value::Null(device.attr(name).type()));
  }
  // The recorded value decides whether the device's is taken. With rate recorded as null or 0, a
  // device value of 5 changes nothing; with 3 recorded, the device's 0 replaces it.
  EXPECT_EQ(refreshed(valueOf(c.recorded), device, schema()).debugString(),
            valueOf(c.expected).debugString())
      << c.what;
}

// Blocks are matched by index, not by name. Recorded s1:80 and s2:81 against a device holding
// s1:8080 leaves the single entry s1:8080. An entry beyond the recorded ones is taken whole, so s9
// arrives with port 90 and its hop, while the recorded s1 beside it, having no port, does not pick
// up 80. Null and empty lists differ on the device side: null keeps the recorded entries, empty
// drops them.
INSTANTIATE_TEST_SUITE_P(
    Cases, FerroxRefresh,
    testing::Values(
        Case{"a value the provider never sent stays null: the device's default is not drift",
             json{{"name", "a"}},
             json{{"name", "a"}, {"method", "round-robin"}, {"rate", 5}},
             {},
             json{{"name", "a"}}},
        Case{"a recorded zero or empty text stays so",
             json{{"method", ""}, {"rate", 0}},
             json{{"method", "round-robin"}, {"rate", 5}},
             {},
             json{{"method", ""}, {"rate", 0}}},
        Case{"a recorded value takes the device's",
             json{{"method", "least"}, {"rate", 3}},
             json{{"method", "round-robin"}, {"rate", 0}},
             {},
             json{{"method", "round-robin"}, {"rate", 0}}},
        Case{"a key the document lacks keeps the recorded value",
             json{{"method", "least"}, {"rate", 3}},
             json::object(),
             {},
             json{{"method", "least"}, {"rate", 3}}},
        Case{"entries follow the device by position; one it no longer has is dropped",
             json{{"members", {{{"name", "s1"}, {"port", 80}}, {{"name", "s2"}, {"port", 81}}}}},
             json{{"members", {{{"name", "s1"}, {"port", 8080}}}}},
             {},
             json{{"members", {{{"name", "s1"}, {"port", 8080}}}}}},
        Case{"an entry the device has beyond the recorded ones comes with all it carries",
             json{{"members", {{{"name", "s1"}}}}},
             json{{"members",
                   {{{"name", "s1"}, {"port", 80}},
                    {{"name", "s9"}, {"port", 90}, {"hops", {{{"via", "r1"}}}}}}}},
             {},
             json{{"members",
                   {{{"name", "s1"}},
                    {{"name", "s9"}, {"port", 90}, {"hops", {{{"via", "r1"}}}}}}}}},
        Case{"an entry's nested block follows the same rules",
             json{{"members", {{{"name", "s1"}, {"hops", {{{"via", "r1"}}, {{"via", "r2"}}}}}}}},
             json{{"members", {{{"name", "s1"}, {"hops", {{{"via", "r3"}}}}}}}},
             {},
             json{{"members", {{{"name", "s1"}, {"hops", {{{"via", "r3"}}}}}}}}},
        Case{"an empty list of blocks stays empty (it was never sent)",
             json::object(),
             json{{"members", {{{"name", "s1"}}}}},
             {},
             json::object()},
        Case{"a list of blocks the document lacks keeps the recorded entries",
             json{{"members", {{{"name", "s1"}}}}},
             json::object(),
             {"members"},
             json{{"members", {{{"name", "s1"}}}}}},
        Case{"the device having no entry left drops them all",
             json{{"members", {{{"name", "s1"}}}}},
             json{{"members", json::array()}},
             {},
             json::object()}));

TEST(FerroxRefreshState, ABlockTheDocumentLacksIsTheEmptyList) {
  // The second argument makes members null instead of empty.
  sdk::Value device = valueOf(json{{"name", "a"}}, {"members"});
  // Without a null going in, the checks on the converted state would prove nothing.
  ASSERT_TRUE(device.attr("members").isNull());
  sdk::Value state = asState(device, schema());
  // The expected value is built without the lacking list, so its members are the empty list; name
  // must come through unchanged.
  EXPECT_EQ(state.debugString(), valueOf(json{{"name", "a"}}).debugString());
  EXPECT_FALSE(state.attr("members").isNull());
}

}  // namespace
}  // namespace ferrox
