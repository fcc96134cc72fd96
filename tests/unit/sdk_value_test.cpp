#include <gtest/gtest.h>

#include "sdk/Value.h"

namespace sdk {
namespace {

TEST(SdkValueNumber, ParsesIntegersDoublesAndBigNumbers) {
  struct Case {
    const char* text;
    bool int64;
    bool whole;
    const char* canonical;
  } cases[] = {
      {"12", true, true, "12"},
      {"-7", true, true, "-7"},
      {"1e3", true, true, "1000"},
      {"12.0", true, true, "12"},
      {"1.5", false, false, "1.5"},
      {"123456789012345678901234567890", false, true, "123456789012345678901234567890"},
      {"0.5e1", true, true, "5"},
  };
  for (const auto& c : cases) {
    auto n = Number::parse(c.text);
    ASSERT_TRUE(n) << c.text;
    EXPECT_EQ(n->isInt64(), c.int64) << c.text;
    EXPECT_EQ(n->isWhole(), c.whole) << c.text;
    EXPECT_EQ(n->text(), c.canonical) << c.text;
  }
  EXPECT_FALSE(Number::parse("abc"));
  EXPECT_FALSE(Number::parse("1e"));
  EXPECT_FALSE(Number::parse(""));
}

TEST(SdkValue, TypesRoundTripThroughJson) {
  Type t = Type::Object(
      {{"name", Type::String()}, {"ports", Type::List(Type::Object({{"n", Type::Number()}}))}});
  EXPECT_EQ(t.json(), R"(["object",{"name":"string","ports":["list",["object",{"n":"number"}]]}])");
  auto back = Type::fromJson(t.json());
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == t);
  EXPECT_FALSE(Type::fromJson(R"(["tuple"])"));
}

TEST(SdkValue, ZeroValuesAndEquality) {
  Type t = Type::Object({{"name", Type::String()}, {"n", Type::Number()}});
  Value z = Value::Zero(t);
  EXPECT_EQ(z.attr("name").asString(), "");
  EXPECT_TRUE(z.attr("n").asNumber().isInt64());
  EXPECT_TRUE(z.attr("missing").isNull());
  EXPECT_FALSE(Value::Null(Type::String()) == Value::String(""));
  EXPECT_FALSE(Value::Unknown(Type::String()).isKnown());
  EXPECT_TRUE(Value::Int(3) == Value::NumberVal(*Number::parse("3.0")));
}

}  // namespace
}  // namespace sdk
