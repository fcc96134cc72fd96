/*
 * Checks the JSON mapping on three small nested structs, whose field tables give each member its
 * wire name. The same tables drive encode, decode and render. The specializations stand between
 * two openings of the namespace because they must be declared before the tests first use them.
 */
#include "client/wire.h"

#include <gtest/gtest.h>

namespace client {
namespace {

struct Member {
  std::string Name;
  int64_t Port = 0;
};
struct Group {
  int64_t ConnRate = 0;
  std::vector<Member> Host;
  std::string Name;
  std::string internal;
};
struct Doc {
  Group Name;
};

}  // namespace
}  // namespace client

template <>
inline constexpr auto client::wire::fields<client::Member> =
    wire::table(wire::field("Name", "name", &client::Member::Name),
                wire::field("Port", "port", &client::Member::Port));
// The table's order is the output order. The kPrivate field stays out of the JSON, though render
// still prints it.
template <>
inline constexpr auto client::wire::fields<client::Group> =
    wire::table(wire::field("ConnRate", "conn-rate", &client::Group::ConnRate),
                wire::field("Host", "member-list", &client::Group::Host),
                wire::field("Name", "name", &client::Group::Name),
                wire::field("internal", "-", &client::Group::internal, wire::kPrivate));
template <>
inline constexpr auto client::wire::fields<client::Doc> =
    wire::table(wire::field("Name", "service-group", &client::Doc::Name));

namespace client {
namespace {

TEST(WireTest, EncodesInDeclarationOrderAndOmitsEmpty) {
  Doc d;
  d.Name.Name = "sg1";
  d.Name.ConnRate = 5;
  d.Name.Host.push_back({"s1", 80});
  d.Name.internal = "never";
  EXPECT_EQ(
      wire::encode(d),
      R"({"service-group":{"conn-rate":5,"member-list":[{"name":"s1","port":80}],"name":"sg1"}})");
  // Empty members are left out, but a nested struct is written even when nothing in it is set.
  EXPECT_EQ(wire::encode(Doc{}), R"({"service-group":{}})");
  EXPECT_EQ(wire::render(d), "{{5 [{s1 80}] sg1 never}}");
}

// Keys match without regard to case and unknown keys are skipped. decode returns a true value on
// failure: 1.5 does not fit an integer field, and empty input is no document.
TEST(WireTest, DecodesLeniently) {
  Doc d;
  EXPECT_FALSE(wire::decode(R"({"SERVICE-GROUP":{"name":"x","bogus":[1]}})", d));
  EXPECT_EQ(d.Name.Name, "x");
  Doc bad;
  EXPECT_TRUE(wire::decode(R"({"service-group":{"conn-rate":1.5}})", bad));
  EXPECT_TRUE(wire::decode("", bad));
}

}  // namespace
}  // namespace client
