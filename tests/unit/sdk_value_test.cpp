/*
 * Checks the values the SDK computes with: numbers parsed from text, types written as JSON and
 * read back, and the null, unknown and known values built on those types. Numbers reach a value
 * either from an integer or through Number::parse, and both routes must give equal results.
 * Several tests build a value in two ways and compare the two, or print it with debugString to pin
 * down its content and order. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/Value.h"

namespace sdk {
namespace {

TEST(SdkValueNumber, ParsesIntegersDoublesAndBigNumbers) {
  struct Case {
    const char* text;
    // Narrower than whole: the 30-digit number is whole but does not fit in 64 bits, so it has
    // true for whole and false here.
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
    // The result is dereferenced below, so a failed parse has to end the test here.
    ASSERT_TRUE(n) << c.text;
    EXPECT_EQ(n->isInt64(), c.int64) << c.text;
    EXPECT_EQ(n->isWhole(), c.whole) << c.text;
    // The text is normalised and not the input echoed: 0.5e1 is 5 and 12.0 loses its fraction. The
    // big number keeps every digit, which a double could not do.
    EXPECT_EQ(n->text(), c.canonical) << c.text;
  }
  EXPECT_FALSE(Number::parse("abc"));
  // An exponent mark without digits is rejected as a whole; the parser doesn't settle for the
  // leading 1.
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
  // Zero fills an object with an empty string and a number, not with nulls. Asking for a name the
  // type lacks gives null and does not fail.
  EXPECT_EQ(z.attr("name").asString(), "");
  EXPECT_TRUE(z.attr("n").asNumber().isInt64());
  EXPECT_TRUE(z.attr("missing").isNull());
  EXPECT_FALSE(Value::Null(Type::String()) == Value::String(""));
  EXPECT_FALSE(Value::Unknown(Type::String()).isKnown());
  // Numbers compare by value, so 3 and 3.0 are equal however they were written.
  EXPECT_TRUE(Value::Int(3) == Value::NumberVal(*Number::parse("3.0")));
}

TEST(SdkValue, ObjectsHoldExactlyTheirTypesAttributes) {
  Type t = Type::Object({{"b", Type::Number()}, {"a", Type::String()}});
  // By name: a missing attribute is null of its type, one the type lacks is dropped.
  Value byName = Value::Object(t, {{"a", Value::String("x")}, {"zz", Value::Bool(true)}});
  EXPECT_TRUE(byName.attr("b").isNull());
  EXPECT_TRUE(byName.attr("b").type() == Type::Number());
  EXPECT_TRUE(byName.attr("zz").isNull());
  EXPECT_TRUE(byName.attr("zz").type() == Type::Dynamic());
  // In the type's order (a, b), padded or cut to one value per attribute.
  Value inOrder = Value::ObjectInTypeOrder(t, {Value::String("x")});
  EXPECT_TRUE(inOrder == byName);
  // Three values for two attributes: a takes "x", b takes 1, and the 2 is cut off.
  Value cut = Value::ObjectInTypeOrder(t, {Value::String("x"), Value::Int(1), Value::Int(2)});
  EXPECT_EQ(cut.attributes().size(), 2u);
  std::vector<std::string> names;
  for (const auto& [name, v] : cut.attributes()) names.push_back(name + "=" + v.debugString());
  EXPECT_EQ(names, (std::vector<std::string>{"a=cty.StringVal(\"x\")", "b=cty.NumberIntVal(1)"}));
  // withAttr replaces an attribute in a copy, ignores a name the type lacks, and never gives a
  // null or unknown object attributes.
  Value changed = cut.withAttr("b", Value::Int(5));
  EXPECT_EQ(changed.attr("b").asNumber().int64(), 5);
  EXPECT_EQ(cut.attr("b").asNumber().int64(), 1);
  EXPECT_TRUE(cut.withAttr("zz", Value::Int(5)) == cut);
  EXPECT_TRUE(Value::Null(t).withAttr("a", Value::String("y")).isNull());
  EXPECT_FALSE(Value::Unknown(t).withAttr("a", Value::String("y")).isKnown());
  EXPECT_TRUE(Value::Null(t).attributes().empty());
  // A map keeps its keys sorted beside its values; withAttr adds or replaces an entry.
  Value m = Value::Map(Type::Number(), {{"k2", Value::Int(2)}, {"k1", Value::Int(1)}});
  // k0 is new and must sort ahead of k1, although it was added last, while k2 changes from 2 to 20
  // in its place.
  Value added = m.withAttr("k0", Value::Int(0)).withAttr("k2", Value::Int(20));
  names.clear();
  for (const auto& [key, v] : added.attributes()) names.push_back(key + "=" + v.debugString());
  EXPECT_EQ(names, (std::vector<std::string>{"k0=cty.NumberIntVal(0)", "k1=cty.NumberIntVal(1)",
                                             "k2=cty.NumberIntVal(20)"}));
  EXPECT_TRUE(added.attr("k9").isNull());
}

// A value is held in one word where it can be (null, unknown, bools, whole numbers of up to 61
// bits) and points to a shared content otherwise: both forms must read, compare and copy alike,
// on either side of the boundary.
TEST(SdkValue, NumbersReadBackOnBothSidesOfTheInlineLimit) {
  // 61 signed bits run from -2^60 to 2^60 - 1. So limit - 1 and -limit are the last numbers held
  // inline, and limit and -limit - 1 are the first on the other side.
  const int64_t limit = int64_t{1} << 60;
  struct Case {
    int64_t n;
  } cases[] = {{0},     {1},          {-1},        {limit - 1}, {-limit},
               {limit}, {-limit - 1}, {INT64_MAX}, {INT64_MIN}};
  for (const auto& c : cases) {
    Value v = Value::Int(c.n);
    EXPECT_TRUE(v.isKnown() && !v.isNull()) << c.n;
    ASSERT_TRUE(v.asNumber().isInt64()) << c.n;
    EXPECT_EQ(v.asNumber().int64(), c.n);
    EXPECT_EQ(v.asNumber().text(), std::to_string(c.n));
    EXPECT_TRUE(v == Value::NumberVal(*Number::parse(std::to_string(c.n)))) << c.n;
    // Compares with the next number up, except for INT64_MAX, where adding 1 would overflow, so
    // the one below is used.
    EXPECT_FALSE(v == Value::Int(c.n == INT64_MAX ? c.n - 1 : c.n + 1)) << c.n;
    // The move is made from a copy, so v stays intact for the comparison that follows.
    Value copy = v;
    Value moved = std::move(copy);
    EXPECT_TRUE(moved == v) << c.n;
    EXPECT_TRUE(copy.isNull()) << c.n;  // NOLINT: a moved-from value is null
  }
  Value big = Value::NumberVal(*Number::parse("123456789012345678901234567890"));
  EXPECT_EQ(big.asNumber().text(), "123456789012345678901234567890");
  EXPECT_FALSE(big == Value::Int(0));
  EXPECT_EQ(Value::NumberVal(Number::fromDouble(2.5)).asNumber().text(), "2.5");
}

TEST(SdkValue, EachKindOfValueKeepsItsStateAndContent) {
  struct Case {
    const char* what;
    Value v;
    // Null counts as known; in this table just the unknown row has known set to false.
    bool null, known;
    const char* debug;
  } cases[] = {
      {"null", Value::Null(Type::String()), true, true, "cty.NullVal(cty.string)"},
      {"unknown", Value::Unknown(Type::Number()), false, false, "cty.UnknownVal(cty.number)"},
      {"true", Value::Bool(true), false, true, "cty.True"},
      {"false", Value::Bool(false), false, true, "cty.False"},
      {"string", Value::String("s9486"), false, true, "cty.StringVal(\"s9486\")"},
      {"empty string", Value::String(""), false, true, "cty.StringVal(\"\")"},
      {"empty list", Value::List(Type::String(), {}), false, true, "cty.ListVal([])"},
      {"list", Value::List(Type::Bool(), {Value::Bool(true), Value::Null(Type::Bool())}), false,
       true, "cty.ListVal([cty.True, cty.NullVal(cty.bool)])"},
      {"map", Value::Map(Type::String(), {{"k", Value::String("v")}}), false, true,
       "cty.MapVal({\"k\": cty.StringVal(\"v\")})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.isNull(), c.null) << c.what;
    EXPECT_EQ(c.v.isKnown(), c.known) << c.what;
    EXPECT_EQ(c.v.debugString(), c.debug) << c.what;
    Value copy = c.v;
    copy = copy;  // NOLINT: self-assignment keeps the value
    EXPECT_TRUE(copy == c.v) << c.what;
    // Starts out holding a string, so each assignment has to replace existing content, also when
    // the new value is a null or a bool.
    Value other = Value::String("other");
    other = c.v;
    EXPECT_EQ(other.debugString(), c.debug) << c.what;
    // Compares every pair in both orders. Values that look alike must still differ, such as null,
    // the empty string and the empty list.
    for (const auto& d : cases) {
      if (&d != &c) {
        EXPECT_FALSE(c.v == d.v) << c.what << " == " << d.what;
      }
    }
  }
  // An accessor of the wrong kind returns the empty value of the kind asked for and converts
  // nothing: true reads as the number 0, not 1, and the number 1 reads as false.
  EXPECT_EQ(Value::Bool(true).asNumber().text(), "0");
  EXPECT_EQ(Value::Int(7).asString(), "");
  EXPECT_FALSE(Value::Int(1).asBool());
  EXPECT_TRUE(Value::String("x").elements().empty());
}

}  // namespace
}  // namespace sdk
