// The msgpack and JSON forms of values, byte for byte as go-cty writes and reads them, and
// total decoding of malformed input.
#include <gtest/gtest.h>

#include <random>

#include "sdk/Codec.h"

namespace sdk {
namespace {

// Pins the codec down with tables that pair a typed value with its msgpack bytes, written as hex,
// and its JSON text. hex turns the table text into bytes before decoding, and toHex prints both
// sides of a byte comparison in one layout. The tests go from exact encodings and round trips,
// through input in other forms, errors with paths and the choice between msgpack and JSON, to
// storage shared with an earlier value and random input. Decoding is driven by the type passed in,
// since the bytes alone do not tell a list from a set.
std::string hex(std::string_view text) {
  std::string out;
  std::string digits;
  for (char c : text) {
    // Spaces are skipped, so a long byte string can be split over several literals at any point.
    // The cast matters because isxdigit is undefined for a negative char.
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  // Digits are taken in pairs, "a1" giving the one byte 0xa1. A last digit without a partner is
  // dropped, and an empty text gives no bytes, which the "empty bytes" case relies on.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Prints bytes as lower-case pairs with one space between them. Expected text is passed through
// hex and then through here, so its own spacing cannot cause a mismatch and a failure shows
// readable bytes.
std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, so that the shift below stays a valid index: 0xc0 gives 12 and 0, printed as "c0",
  // where a negative char would index before the digits.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Builds a number from decimal text, which keeps it exact where Number::fromDouble would take the
// nearest double. The parse result is dereferenced at once, so pass only text that parses.
Value num(const char* text) { return Value::NumberVal(*Number::parse(text)); }

// These constants are built from top to bottom when the program starts. kTags must stay above
// kSmall and kPlanned, and kMember above kPlanned, because the later ones copy from the earlier.
const Type kTags = Type::Map(Type::String());
const Type kSmall =
    Type::Object({{"name", Type::String()}, {"port", Type::Number()}, {"tags", kTags}});
const Type kMember = Type::Object({{"address", Type::String()}, {"weight", Type::Number()}});
// The shared nested type: an object in a list in an object, with a map beside it. Its attributes
// stand in name order, the order in which the expected bytes below hold them.
const Type kPlanned = Type::Object({{"id", Type::String()},
                                    {"member", Type::List(kMember)},
                                    {"name", Type::String()},
                                    {"port", Type::Number()},
                                    {"tags", kTags}});

// Only the id varies, so one object serves as a plan, with the id unknown, and as the applied
// state, with "p-1". The null tags keep their map type.
Value plannedExample(Value id) {
  Value member =
      Value::Object(kMember, {{"address", Value::String("10.0.0.5")}, {"weight", Value::Int(1)}});
  return Value::Object(kPlanned, {{"id", id},
                                  {"member", Value::List(kMember, {member})},
                                  {"name", Value::String("web")},
                                  {"port", Value::Int(443)},
                                  {"tags", Value::Null(kTags)}});
}

// One row is used in both directions: value must encode to msgpack and json, and each of those
// must decode back to value.
struct Example {
  const char* what;
  Value value;
  const char* msgpack;
  const char* json;  // nullptr: no JSON form
};

// Sample rows for the round trip. They cover each kind of value as well as null, unknown and empty
// ones, and the dynamic type, where the value's own type has to travel with it.
std::vector<Example> examples() {
  Type strings = Type::List(Type::String());
  // In the first row 83 opens a map of three, a4 a string of four bytes, 50 is the number 80 and
  // c0 is null. An unknown is d4 00 00 whatever its type. A string of 32 bytes no longer fits the
  // one-byte header, which ends at 31, so it starts d9 20. A dynamic value is a pair, 92, of its
  // type as JSON in binary form and then the value: c4 08 introduces the eight bytes of "string"
  // with its quotes. A dynamic null without a type is a bare c0.
  return {
      {"object with a null attribute",
       Value::Object(
           kSmall,
           {{"name", Value::String("a")}, {"port", Value::Int(80)}, {"tags", Value::Null(kTags)}}),
       "83 a4 6e 61 6d 65 a1 61 a4 70 6f 72 74 50 a4 74 61 67 73 c0",
       R"({"name":"a","port":80,"tags":null})"},
      {"unknown attribute and a map",
       Value::Object(kSmall,
                     {{"name", Value::String("a")},
                      {"port", Value::Unknown(Type::Number())},
                      {"tags", Value::Map(Type::String(), {{"env", Value::String("prod")}})}}),
       "83 a4 6e 61 6d 65 a1 61 a4 70 6f 72 74 d4 00 00 a4 74 61 67 73 81 a3 65 6e 76 a4 70 72 6f "
       "64",
       nullptr},
      {"planned state", plannedExample(Value::Unknown(Type::String())),
       "85 a2 69 64 d4 00 00 a6 6d 65 6d 62 65 72 91 82 a7 61 64 64 72 65 73 73 a8 31 30 2e 30 2e "
       "30 2e 35 a6 77 65 69 67 68 74 01 a4 6e 61 6d 65 a3 77 65 62 a4 70 6f 72 74 cd 01 bb a4 74 "
       "61 67 73 c0",
       nullptr},
      {"applied state", plannedExample(Value::String("p-1")),
       "85 a2 69 64 a3 70 2d 31 a6 6d 65 6d 62 65 72 91 82 a7 61 64 64 72 65 73 73 a8 31 30 2e 30 "
       "2e 30 2e 35 a6 77 65 69 67 68 74 01 a4 6e 61 6d 65 a3 77 65 62 a4 70 6f 72 74 cd 01 bb a4 "
       "74 61 67 73 c0",
       R"({"id":"p-1","member":[{"address":"10.0.0.5","weight":1}],"name":"web","port":443,"tags":null})"},
      {"empty string", Value::String(""), "a0", R"("")"},
      {"utf-8 string", Value::String("h\xc3\xa9llo"), "a6 68 c3 a9 6c 6c 6f", "\"h\xc3\xa9llo\""},
      {"32-byte string", Value::String(std::string(32, 'x')),
       "d9 20 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 "
       "78 78 78 78",
       nullptr},
      {"true", Value::Bool(true), "c3", "true"},
      {"false", Value::Bool(false), "c2", "false"},
      {"list", Value::List(Type::String(), {Value::String("a"), Value::String("b")}),
       "92 a1 61 a1 62", R"(["a","b"])"},
      {"empty list", Value::List(Type::String(), {}), "90", "[]"},
      {"list with unknown",
       Value::List(Type::String(), {Value::String("a"), Value::Unknown(Type::String())}),
       "92 a1 61 d4 00 00", nullptr},
      {"set", Value::Set(Type::String(), {Value::String("a"), Value::String("b")}),
       "92 a1 61 a1 62", R"(["a","b"])"},
      {"map", Value::Map(Type::Number(), {{"b", Value::Int(2)}, {"a", Value::Int(1)}}),
       "82 a1 61 01 a1 62 02", R"({"a":1,"b":2})"},
      {"empty object", Value::Object(Type::Object({}), {}), "80", "{}"},
      {"null", Value::Null(strings), "c0", "null"},
      {"unknown object", Value::Unknown(kSmall), "d4 00 00", nullptr},
      {"dynamic string",
       Value::Object(Type::Object({{"v", Type::Dynamic()}}), {{"v", Value::String("hello")}}),
       "81 a1 76 92 c4 08 22 73 74 72 69 6e 67 22 a5 68 65 6c 6c 6f",
       R"({"v":{"value":"hello","type":"string"}})"},
      {"dynamic null string",
       Value::Object(Type::Object({{"v", Type::Dynamic()}}), {{"v", Value::Null(Type::String())}}),
       "81 a1 76 92 c4 08 22 73 74 72 69 6e 67 22 c0", R"({"v":{"value":null,"type":"string"}})"},
      {"dynamic null",
       Value::Object(Type::Object({{"v", Type::Dynamic()}}), {{"v", Value::Null(Type::Dynamic())}}),
       "81 a1 76 c0", R"({"v":null})"},
      {"dynamic list",
       Value::Object(Type::Object({{"v", Type::Dynamic()}}),
                     {{"v", Value::List(Type::String(), {Value::String("a")})}}),
       "81 a1 76 92 c4 11 5b 22 6c 69 73 74 22 2c 22 73 74 72 69 6e 67 22 5d 91 a1 61",
       R"({"v":{"value":["a"],"type":["list","string"]}})"},
  };
}

TEST(SdkCodec, WritesAndReadsTheWorkedExamples) {
  // The table is rebuilt by the call and lives until the loop ends, so e may be a reference.
  for (const auto& e : examples()) {
    EXPECT_EQ(toHex(encodeMsgpack(e.value)), toHex(hex(e.msgpack))) << e.what;
    DecodeError err;
    // The type comes from the expected value because the bytes do not carry it: 92 a1 61 a1 62 is
    // the list row as well as the set row.
    auto back = decodeMsgpack(e.value.type(), hex(e.msgpack), &err);
    // An assertion that ends the test, since back is dereferenced on the next line.
    ASSERT_TRUE(back) << e.what << ": " << err.describe();
    EXPECT_EQ(*back, e.value) << e.what << ": " << back->debugString();
    if (e.json) {
      EXPECT_EQ(encodeJson(e.value).value_or("(none)"), e.json) << e.what;
      auto fromJson = decodeJson(e.value.type(), e.json, &err);
      ASSERT_TRUE(fromJson) << e.what << ": " << err.describe();
      EXPECT_EQ(*fromJson, e.value) << e.what;
    } else if (!e.value.isWhollyKnown()) {
      // JSON has no way to write an unknown, so one anywhere inside makes the whole encoding fail.
      // The 32-byte string is known and reaches neither branch: its null json only leaves JSON
      // unchecked.
      EXPECT_FALSE(encodeJson(e.value, &err)) << e.what;
      EXPECT_EQ(err.message, "value is not known") << e.what;
    }
  }
}

// Whole numbers take the shortest integer form that holds them: 127 is the single byte 7f, 128
// needs cc 80, -32 is e0 and -33 needs d0 df. A fraction that a double holds exactly, such as 2.5,
// is written as a double. What fits neither form goes out as decimal text: 0.1 parsed from text,
// or 18446744073709551616, one more than an unsigned 64-bit integer can hold.
TEST(SdkCodec, NumbersTakeTheMostCompactExactForm) {
  // A null json here means that encoding must fail; infinity is the one such row, as JSON has no
  // number for it. The row 80.0 expects the same bytes as 80, so the form follows the value and
  // not how it was spelled.
  struct Case {
    Value value;
    const char* msgpack;
    const char* json;
  } cases[] = {
      {Value::Int(0), "00", "0"},
      {Value::Int(80), "50", "80"},
      {Value::Int(127), "7f", "127"},
      {Value::Int(128), "cc 80", "128"},
      {Value::Int(443), "cd 01 bb", "443"},
      {Value::Int(65536), "ce 00 01 00 00", "65536"},
      {Value::Int(4294967296), "cf 00 00 00 01 00 00 00 00", "4294967296"},
      {Value::Int(-1), "ff", "-1"},
      {Value::Int(-32), "e0", "-32"},
      {Value::Int(-33), "d0 df", "-33"},
      {Value::Int(-129), "d1 ff 7f", "-129"},
      {num("3.5"), "cb 40 0c 00 00 00 00 00 00", "3.5"},
      {num("2.5"), "cb 40 04 00 00 00 00 00 00", "2.5"},
      {Value::NumberVal(Number::fromDouble(0.1)), "cb 3f b9 99 99 99 99 99 9a", "0.1"},
      {num("0.1"), "a3 30 2e 31", "0.1"},  // decimal text from configuration stays exact
      {num("80.0"), "50", "80"},
      {num("18446744073709551616"),
       "b4 31 38 34 34 36 37 34 34 30 37 33 37 30 39 35 35 31 36 31 36", "18446744073709551616"},
      {Value::NumberVal(Number::fromDouble(std::numeric_limits<double>::infinity())),
       "cb 7f f0 00 00 00 00 00 00", nullptr},
  };
  for (const auto& c : cases) {
    std::string what = c.value.asNumber().text();
    EXPECT_EQ(toHex(encodeMsgpack(c.value)), toHex(hex(c.msgpack))) << what;
    auto back = decodeMsgpack(Type::Number(), hex(c.msgpack), nullptr);
    ASSERT_TRUE(back) << what;
    EXPECT_EQ(*back, c.value) << what;
    if (c.json) {
      EXPECT_EQ(encodeJson(c.value).value_or("(none)"), c.json) << what;
    } else {
      EXPECT_FALSE(encodeJson(c.value));
    }
  }
  // 0.1 as a double and 0.1 as decimal text are different numbers, as in cty.
  EXPECT_FALSE(num("0.1") == Value::NumberVal(Number::fromDouble(0.1)));
  // A big number in JSON keeps every digit.
  auto big = decodeJson(Type::Number(), "100000000000000000000.5", nullptr);
  // Doubles near 1e20 lie 16384 apart, so a parser that went through one would lose the .5 checked
  // below.
  ASSERT_TRUE(big);
  EXPECT_EQ(big->asNumber().text(), "100000000000000000000.5");
}

// Reads forms that the encoder does not necessarily write, so these rows are decoded only and
// never encoded back. Several spellings must land on the same value: the text "80" and the double
// 80.0 both give the number 80.
TEST(SdkCodec, DecodesWhatTerraformMaySend) {
  // An object needs exactly these three keys, in whatever order they come. One too few or one too
  // many is an error, and so is an empty map; a missing key is not read as null.
  Type three = Type::Object({{"a", Type::String()}, {"b", Type::Number()}, {"c", Type::Bool()}});
  // For rows about unknowns, the extension's code and contents do not matter: code 5, or code 0c
  // with refinements inside, gives the plain unknown of the wanted type. For rows about length,
  // the header must agree with the data: a5 promises five bytes where two follow, dd ff ff ff ff
  // promises 4294967295 elements where one follows, and a1 61 c0 has a byte left over after a
  // complete string.
  struct Case {
    const char* what;
    Type type;
    const char* bytes;
    std::optional<Value> want;  // nullopt: an error
  } cases[] = {
      {"keys out of order", three, "83 a1 63 c3 a1 62 01 a1 61 a1 78",
       Value::Object(three,
                     {{"a", Value::String("x")}, {"b", Value::Int(1)}, {"c", Value::Bool(true)}})},
      {"missing attribute", three, "82 a1 61 a1 78 a1 62 01", std::nullopt},
      {"extra attribute", three, "84 a1 61 a1 78 a1 62 01 a1 63 c3 a1 64 c3", std::nullopt},
      {"empty map for an object", three, "80", std::nullopt},
      {"number as text", Type::Number(), "a2 38 30", Value::Int(80)},
      {"number as 1e3", Type::Number(), "a3 31 65 33", Value::Int(1000)},
      {"number as float64 80.0", Type::Number(), "cb 40 54 00 00 00 00 00 00", Value::Int(80)},
      {"number as float32 1.5", Type::Number(), "ca 3f c0 00 00", num("1.5")},
      {"uint64 max", Type::Number(), "cf ff ff ff ff ff ff ff ff", num("18446744073709551615")},
      {"int64", Type::Number(), "d3 ff ff ff ff ff ff ff fe", Value::Int(-2)},
      {"number as abc", Type::Number(), "a3 61 62 63", std::nullopt},
      {"NaN", Type::Number(), "cb 7f f8 00 00 00 00 00 00", std::nullopt},
      {"string as bin8", Type::String(), "c4 02 68 69", Value::String("hi")},
      {"string in UTF-8", Type::String(), "a3 e2 98 83", Value::String("\u2603")},
      {"string with a byte that is not UTF-8", Type::String(), "a2 a5 61", std::nullopt},
      {"string cut inside a character", Type::String(), "a2 e2 98", std::nullopt},
      {"number for a string", Type::String(), "01", std::nullopt},
      {"int for a bool", Type::Bool(), "01", std::nullopt},
      {"ext8 empty", Type::String(), "c7 00 00", Value::Unknown(Type::String())},
      {"fixext1 code 5", Type::String(), "d4 05 00", Value::Unknown(Type::String())},
      {"refined unknown", Type::String(), "c7 03 0c 81 01 c2", Value::Unknown(Type::String())},
      {"refined unknown with unknown key", Type::String(), "c7 03 0c 81 09 c2",
       Value::Unknown(Type::String())},
      {"refined number", Type::Number(), "c7 0b 0c 83 01 c2 03 92 00 c3 04 92 0a c2",
       Value::Unknown(Type::Number())},
      {"dynamic type as str", Type::Dynamic(), "92 a8 22 73 74 72 69 6e 67 22 a1 78",
       Value::String("x")},
      {"dynamic without wrapper", Type::Dynamic(), "a5 68 65 6c 6c 6f", std::nullopt},
      {"set duplicates merge", Type::Set(Type::String()), "93 a1 61 a1 62 a1 61",
       Value::Set(Type::String(), {Value::String("a"), Value::String("b")})},
      {"nil for a list", Type::List(Type::String()), "c0", Value::Null(Type::List(Type::String()))},
      {"array16 and str16", Type::List(Type::String()), "dc 00 01 da 00 01 61",
       Value::List(Type::String(), {Value::String("a")})},
      {"map32", Type::Map(Type::Number()), "df 00 00 00 01 a1 61 01",
       Value::Map(Type::Number(), {{"a", Value::Int(1)}})},
      {"trailing bytes", Type::String(), "a1 61 c0", std::nullopt},
      {"truncated", Type::String(), "a5 68 65", std::nullopt},
      {"forged array length", Type::List(Type::String()), "dd ff ff ff ff a1 61", std::nullopt},
      {"list for an object", three, "93 a1 61 01 c3", std::nullopt},
      {"empty bytes", Type::String(), "", std::nullopt},
  };
  for (const auto& c : cases) {
    // Fresh for each row, so the message check below cannot be satisfied by an error left from an
    // earlier row.
    DecodeError err;
    auto got = decodeMsgpack(c.type, hex(c.bytes), &err);
    if (c.want) {
      ASSERT_TRUE(got) << c.what << ": " << err.describe();
      EXPECT_EQ(*got, *c.want) << c.what << ": " << got->debugString();
    } else {
      EXPECT_FALSE(got) << c.what;
      // Failing is not enough: the decoder also has to say why.
      EXPECT_FALSE(err.message.empty()) << c.what;
    }
  }
}

TEST(SdkCodec, DecodeErrorsNameThePath) {
  DecodeError err;
  // {"id": "p", "member": [{"address": 1, "weight": 1}], ...}: address must be a string.
  std::string bytes =
      hex("85 a2 69 64 a1 70 a6 6d 65 6d 62 65 72 91 82 a7 61 64 64 72 65 73 73 01 a6 77 65 69 67 "
          "68 74 01 a4 6e 61 6d 65 a1 77 a4 70 6f 72 74 01 a4 74 61 67 73 c0");
  // The byte 01 after the key "address" is the integer 1 where kMember wants a string. The rest of
  // the object is well formed, so this is the only thing to report.
  EXPECT_FALSE(decodeMsgpack(kPlanned, bytes, &err));
  // The path joins attribute names and list positions with dots, counting from 0, and the message
  // follows the colon.
  EXPECT_EQ(err.describe(), "at member.0.address: a string is required");
  // The same err is passed again, so this also shows that a new failure replaces the earlier path
  // and message. The attributes left out here are not what gets reported.
  EXPECT_FALSE(decodeJson(kPlanned, R"({"member":[{"weight":"x"}]})", &err));
  EXPECT_EQ(err.describe(), "at member.0.weight: a number is required");
}

// JSON input converts between simple types where msgpack input refuses: the number 7 becomes the
// string "7" and the string "8" the number 8, while a msgpack 01 for a string is an error.
TEST(SdkCodec, JsonIsLenientWhereGoCtyIs) {
  DecodeError err;
  auto v = decodeJson(kPlanned, R"({"name":7,"port":"8","member":[{}]})", &err);
  ASSERT_TRUE(v) << err.describe();
  EXPECT_EQ(v->attr("name"), Value::String("7"));
  EXPECT_EQ(v->attr("port"), Value::Int(8));
  // Attributes left out of JSON become null, at the top level and inside a list element, unlike
  // the msgpack case where a missing key fails.
  EXPECT_TRUE(v->attr("id").isNull());
  EXPECT_TRUE(v->attr("member").elements().at(0).attr("address").isNull());
  EXPECT_TRUE(decodeJson(Type::Bool(), R"("true")", &err));

  // Extra names are still refused by default, as a misspelt attribute would otherwise vanish
  // without notice.
  EXPECT_FALSE(decodeJson(kPlanned, R"({"bogus":1})", &err));
  EXPECT_EQ(err.message, "unsupported attribute \"bogus\"");
  // The trailing {true} switches to dropping unknown names. It applies at depth too: "bogus" goes
  // at the top and "gone" inside the member, while the weight next to it is kept.
  auto dropped =
      decodeJson(kPlanned, R"({"bogus":1,"member":[{"gone":true,"weight":2}]})", &err, {true});
  ASSERT_TRUE(dropped) << err.describe();
  EXPECT_EQ(dropped->attr("member").elements().at(0).attr("weight"), Value::Int(2));

  // Broken JSON of several sorts: no text, an object cut short, a trailing comma, text after the
  // end, a byte that is not UTF-8, half a literal and a missing colon.
  for (const char* bad : {"", "{", "[1,]", "{\"name\":\"a\"} x", "\"\xff\"", "nul", "{\"a\" 1}"}) {
    EXPECT_FALSE(decodeJson(kPlanned, bad, &err)) << bad;
    EXPECT_FALSE(err.message.empty()) << bad;
  }
  // The leniency has limits: a bool does not turn into a number.
  EXPECT_FALSE(decodeJson(Type::Number(), "true", &err));
  // Two hundred nested arrays, where kPlanned wants an object, must come back as an error.
  EXPECT_FALSE(decodeJson(kPlanned, std::string(200, '[') + std::string(200, ']'), &err));
}

TEST(SdkCodec, DynamicValueUsesMsgpackThenJsonThenNull) {
  DecodeError err;
  // The two forms hold different strings on purpose, so the result shows which one was read: "a"
  // can only come from the msgpack.
  auto fromMsgpack = decodeDynamic(Type::String(), {hex("a1 61"), R"("b")"}, &err);
  ASSERT_TRUE(fromMsgpack);
  EXPECT_EQ(*fromMsgpack, Value::String("a"));
  // An empty msgpack field counts as absent and lets the JSON decide.
  auto fromJson = decodeDynamic(Type::String(), {"", R"("b")"}, &err);
  ASSERT_TRUE(fromJson);
  EXPECT_EQ(*fromJson, Value::String("b"));
  // With neither form present the result is a successful null of the wanted type, not an error.
  auto none = decodeDynamic(kSmall, {}, &err);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isNull());
  // In the other direction a null is written out as the byte c0 and not left as an empty field.
  EXPECT_EQ(encodeDynamic(Value::Null(kSmall)).msgpack, hex("c0"));
}

// Decoding like an earlier value shares the parts that come out equal to it, and only those;
// the value is the one a plain decoding gives.
TEST(SdkCodec, DecodingLikeAnEarlierValueSharesItsEqualParts) {
  // Builds a separate object on each call. The weight is passed as a Value so that a row can use a
  // fraction.
  auto member = [](const char* address, Value weight) {
    return Value::Object(kMember, {{"address", Value::String(address)}, {"weight", weight}});
  };
  // Only the id and the members vary. The name is the same in each state, so it should be shared
  // whenever like is an object of this type.
  auto state = [](Value id, std::vector<Value> members) {
    return Value::Object(kPlanned, {{"id", id},
                                    {"member", Value::List(kMember, std::move(members))},
                                    {"name", Value::String("web")},
                                    {"port", Value::Int(443)},
                                    {"tags", Value::Null(kTags)}});
  };
  // The same content: an object's or a list's values, a string's text.
  auto same = [](const Value& a, const Value& b) {
    // Compares addresses, not contents: two equal strings in separate storage do not count as the
    // same. The kind is taken from a alone, so the decoded value goes first and b is read in the
    // same way.
    if (a.type().kind() == Type::Kind::String) return &a.asString() == &b.asString();
    if (a.type().kind() == Type::Kind::List) return &a.elements() == &b.elements();
    // For an object the address of the first attribute's value stands for the whole. The empty
    // checks come first because a null object has no first attribute; such a pair counts as not
    // shared.
    return !a.attributes().empty() && !b.attributes().empty() &&
           &a.attributes()[0].second == &b.attributes()[0].second;
  };
  const Value one = member("10.0.0.1", Value::Int(1)), two = member("10.0.0.2", Value::Int(2));
  const Value like = state(Value::String("p-1"), {one, two});
  struct Case {
    const char* what;
    Value like, value;
    // Sharing follows containment. With another id only whole is false, since the list and its
    // members are still equal; with a changed second member the list and the whole are false but
    // first stays true. The fractional row expects no sharing for the member weighing 2.5, nor for
    // what contains it, although the values are equal.
    bool whole, members, first, second, name;  // shared with like
  } cases[] = {
      {"equal", like, state(Value::String("p-1"), {one, two}), true, true, true, true, true},
      {"another id", like, state(Value::String("p-2"), {one, two}), false, true, true, true, true},
      {"second member changed", like,
       state(Value::String("p-1"), {one, member("10.0.0.9", Value::Int(2))}), false, false, true,
       false, true},
      {"a member added", like, state(Value::String("p-1"), {one, two, one}), false, false, true,
       true, true},
      {"a member removed", like, state(Value::String("p-1"), {one}), false, false, true, false,
       true},
      {"fractional weights", state(Value::String("p-1"), {one, member("10.0.0.2", num("2.5"))}),
       state(Value::String("p-1"), {one, member("10.0.0.2", num("2.5"))}), false, false, true,
       false, true},
      {"like null", Value::Null(kPlanned), state(Value::String("p-1"), {one, two}), false, false,
       false, false, false},
      {"like of another type", Value::String("p-1"), state(Value::String("p-1"), {one, two}), false,
       false, false, false, false},
  };
  for (const auto& c : cases) {
    std::string bytes = encodeMsgpack(c.value);
    DecodeError err;
    // The fourth argument is the earlier value to share from. It is only a hint: a null or a
    // string there must not make the decoding fail.
    std::optional<Value> out = decodeMsgpack(kPlanned, bytes, &err, &c.like);
    ASSERT_TRUE(out) << c.what << ": " << err.describe();
    // Whatever was shared, the result must equal the value that was encoded and, below, encode to
    // the same bytes again.
    EXPECT_TRUE(*out == c.value) << c.what;
    EXPECT_EQ(encodeMsgpack(*out), bytes) << c.what;
    EXPECT_EQ(same(*out, c.like), c.whole) << c.what;
    const Value& members = out->attr("member");
    // The rows whose like is null or a string come through here as well, so this test counts on
    // attr answering for them with something that has no elements.
    const Value& likeMembers = c.like.attr("member");
    EXPECT_EQ(same(members, likeMembers), c.members) << c.what;
    // If like has no members there is nothing to compare with, so a null member takes its place,
    // which same reports as not shared.
    EXPECT_EQ(
        same(members.elements()[0],
             likeMembers.elements().empty() ? Value::Null(kMember) : likeMembers.elements()[0]),
        c.first)
        << c.what;
    // The second flag is checked only when both sides have a second member, so it plays no part in
    // the row where a member is removed.
    if (members.elements().size() > 1 && likeMembers.elements().size() > 1) {
      EXPECT_EQ(same(members.elements()[1], likeMembers.elements()[1]), c.second) << c.what;
    }
    EXPECT_EQ(same(out->attr("name"), c.like.attr("name")), c.name) << c.what;
  }
}

// Random bytes and mutations of a valid value never crash the decoders.
TEST(SdkCodec, GarbageNeverCrashes) {
  // A fixed seed gives the same inputs on each run, so a crash can be reproduced.
  std::mt19937 rng(42);
  std::string valid = encodeMsgpack(plannedExample(Value::String("p-1")));
  // The id is known here because the JSON form is dereferenced directly, and an unknown id would
  // leave none.
  std::string validJson = *encodeJson(plannedExample(Value::String("p-1")));
  for (int round = 0; round < 3000; ++round) {
    // Each round starts again from the valid forms, so damage does not pile up and one to four
    // edits leave most of the structure for the decoder to walk into.
    std::string bytes = valid;
    std::string text = validJson;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits; ++i) {
      bytes[rng() % bytes.size()] = static_cast<char>(rng());
      text[rng() % text.size()] = static_cast<char>(rng());
    }
    // Every third round also cuts the msgpack to a random shorter length, possibly to nothing.
    if (round % 3 == 0) bytes.resize(rng() % bytes.size());
    // Between 0 and 63 random bytes, tried below as a dynamic value in both forms.
    std::string noise(rng() % 64, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    // The results are thrown away because an edited input may still be valid; what counts is that
    // each call returns.
    DecodeError err;
    (void)decodeMsgpack(kPlanned, bytes, &err);
    (void)decodeMsgpack(Type::Dynamic(), noise, &err);
    (void)decodeJson(kPlanned, text, &err);
    (void)decodeJson(Type::Dynamic(), noise, &err);
  }
}

}  // namespace
}  // namespace sdk
