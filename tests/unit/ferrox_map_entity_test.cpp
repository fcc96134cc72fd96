// The name-matching mapper over whole nested-block elements read from resource data: a key
// fills the field whose JSON key has the same words joined by "-"; a key without such a field
// costs one warning line and is skipped.
#include <gtest/gtest.h>

#include "ferrox/provider.h"
#include "sdk/Codec.h"
#include "sdk/ResourceData.h"

namespace client {
namespace {

// Element record of Acl's list; it needs its own field table, because mapping a list fills one
// record per entry.
struct Counter {
  std::string Counters1;
};
// A data member may share its class's name only while the class declares no constructor, so this
// must stay a plain aggregate.
struct Alternate {
  std::string AlternateName;
  int64_t Alternate = 0;
  int64_t AlternateServerPort = 0;
};
// There is no member for shared_partition_pool_name, a key that portSchema gives to the same
// block; that gap is what produces the warning tested below.
struct Acl {
  std::string AclName;
  int64_t AclNameSeqNum = 0;
  std::vector<Counter> SamplingEnable;
};

}  // namespace
}  // namespace client

// The specializations must come before the first use of each table, since specializing a template
// after it has been implicitly instantiated is ill-formed. Each entry pairs a member with the JSON
// key that the mapper compares with the attribute name: counters1 matches as it stands,
// alternate_name matches "alternate-name".
template <>
inline constexpr auto client::wire::fields<client::Counter> =
    wire::table(wire::field("Counters1", "counters1", &client::Counter::Counters1));
template <>
inline constexpr auto client::wire::fields<client::Alternate> =
    wire::table(wire::field("AlternateName", "alternate-name", &client::Alternate::AlternateName),
                wire::field("Alternate", "alternate", &client::Alternate::Alternate),
                wire::field("AlternateServerPort", "alternate-server-port",
                            &client::Alternate::AlternateServerPort));
template <>
inline constexpr auto client::wire::fields<client::Acl> =
    wire::table(wire::field("AclName", "acl-name", &client::Acl::AclName),
                wire::field("AclNameSeqNum", "acl-name-seq-num", &client::Acl::AclNameSeqNum),
                wire::field("SamplingEnable", "sampling-enable", &client::Acl::SamplingEnable));

namespace ferrox {
namespace {

// Attribute names use underscores where the JSON keys in the tables use hyphens. Every attribute
// but shared_partition_pool_name has a counterpart in the records above.
sdk::SchemaMap portSchema() {
  return {{"alternate_port", sdk::List(sdk::SchemaMap{{"alternate", sdk::Int()},
                                                      {"alternate_name", sdk::String()},
                                                      {"alternate_server_port", sdk::Int()}})},
          {"acl_name_list",
           sdk::List(sdk::SchemaMap{
               {"acl_name", sdk::String()},
               {"acl_name_seq_num", sdk::Int()},
               {"shared_partition_pool_name", sdk::String()},
               {"sampling_enable", sdk::List(sdk::SchemaMap{{"counters1", sdk::String()}})}})}};
}

// ASSERT cannot be used in a function that returns a value, so a failed decode is recorded by
// EXPECT and the null object stands in, which avoids reading an empty optional.
sdk::ResourceData dataOf(const std::string& json) {
  sdk::SchemaMap s = portSchema();
  auto v = sdk::decodeJson(sdk::ResourceType(s), json, nullptr);
  EXPECT_TRUE(v) << json;
  return sdk::ResourceData(s, v.value_or(sdk::Value::Null(sdk::ResourceType(s))));
}

// Maps one element into a fresh record and returns it with whatever was written to stderr
// meanwhile. The capture surrounds mapEntity alone, and every CaptureStderr needs its
// GetCapturedStderr before another may start, so calls to this helper cannot be nested.
template <class R>
std::pair<R, std::string> mapped(const sdk::Value& element) {
  R record;
  testing::internal::CaptureStderr();
  mapEntity(element, record);
  return {record, testing::internal::GetCapturedStderr()};
}

TEST(FerroxMapEntity, KeysFillTheFieldsOfTheSameWords) {
  sdk::ResourceData d = dataOf(R"({"alternate_port":[{"alternate":3},
      {"alternate":1,"alternate_name":"alt","alternate_server_port":8080}]})");
  // The first entry sets only alternate. Its other two keys have fields but no values, so they
  // leave the defaults in place and must not warn.
  auto [first, warnings] = mapped<client::Alternate>(d.Get("alternate_port.0"));
  EXPECT_EQ(first.Alternate, 3);
  EXPECT_EQ(first.AlternateName, "");  // unset: the zero value
  EXPECT_EQ(first.AlternateServerPort, 0);
  EXPECT_EQ(warnings, "");
  auto [second, none] = mapped<client::Alternate>(d.Get("alternate_port.1"));
  EXPECT_EQ(second.AlternateName, "alt");
  EXPECT_EQ(second.Alternate, 1);
  EXPECT_EQ(second.AlternateServerPort, 8080);
  EXPECT_EQ(client::wire::encode(second),
            R"({"alternate-name":"alt","alternate":1,"alternate-server-port":8080})");
}

TEST(FerroxMapEntity, AKeyWithoutAFieldWarnsOnceEveryTimeAndListsAreCopied) {
  // The JSON never sets shared_partition_pool_name. The warning comes all the same, because the
  // element has every attribute of its schema, set or not. The second sampling_enable entry is
  // empty and must still become a record, keeping the list's length at 2.
  sdk::ResourceData d =
      dataOf(R"({"acl_name_list":[{"acl_name":"a1","sampling_enable":[{"counters1":"all"},{}]}]})");
  for (int round = 0; round < 2; ++round) {  // every mapping of the element warns again
    auto [acl, warnings] = mapped<client::Acl>(d.Get("acl_name_list.0"));
    EXPECT_EQ(acl.AclName, "a1");
    ASSERT_EQ(acl.SamplingEnable.size(), 2u);
    EXPECT_EQ(acl.SamplingEnable[0].Counters1, "all");
    EXPECT_EQ(acl.SamplingEnable[1].Counters1, "");
    const std::string line =
        "[WARN] You probably weren't expecting shared_partition_pool_name to be an invalid field\n";
    // Guards the subtraction below: sizes are unsigned, so shorter output would wrap to a huge
    // position and make substr throw.
    ASSERT_GE(warnings.size(), line.size());
    // Only the end of the output is compared, which leaves room for a prefix before the message.
    EXPECT_EQ(warnings.substr(warnings.size() - line.size()), line);
    EXPECT_EQ(warnings.find("[WARN]"), warnings.rfind("[WARN]"));  // exactly one line
  }
  // A block with no elements: its count is 0, and element 0 reads as zero values.
  sdk::ResourceData empty = dataOf(R"({})");
  // The "#" segment asks for the number of entries instead of an entry.
  EXPECT_EQ(empty.GetInt("acl_name_list.#"), 0);
  EXPECT_EQ(empty.GetString("acl_name_list.0.acl_name"), "");
}

TEST(FerroxMapEntity, AValueThatDoesNotFitItsFieldIsSkippedWithTheWarning) {
  // The schema declares alternate as text while the record holds an int64_t. The mapper must not
  // convert or abort: alternate keeps its 0, and alternate_name is still filled.
  sdk::SchemaMap s{{"alternate", sdk::String()}, {"alternate_name", sdk::String()}};
  sdk::Value element = sdk::Value::Object(
      sdk::ImpliedType(s),
      {{"alternate", sdk::Value::String("three")}, {"alternate_name", sdk::Value::String("n")}});
  auto [record, warnings] = mapped<client::Alternate>(element);
  EXPECT_EQ(record.Alternate, 0);
  EXPECT_EQ(record.AlternateName, "n");
  EXPECT_NE(warnings.find("[WARN] You probably weren't expecting alternate to be an invalid field"),
            std::string::npos);
}

}  // namespace
}  // namespace ferrox
