// The JSON rules of every wire document, as one table of cases: encoding, decoding and the
// plain rendering, over small records that use every kind of field and mark.
#include <gtest/gtest.h>

#include <functional>

#include "client/wire.h"
#include "ferrox/GetAuth.h"

namespace client {

// The element of the lists. Neither field is marked kAlways in its table, so a default entry
// encodes as {}.
struct WtEntry {
  std::string Name;
  int64_t Port = 0;
};
// Used both as a plain member and inside an optional, so the cases can show how the two differ
// when empty.
struct WtNested {
  std::string Text;
};
struct WtInstance {
  int64_t ConnRate = 0;             // omitted when 0
  std::vector<WtEntry> Host;        // omitted when empty; the field name differs from the key
  std::string Name;                 // omitted when ""
  WtNested Template;                // a nested record: always written
  std::optional<WtNested> Migrate;  // an optional block: written only when present
  int64_t Always = 0;               // without the mark: written even when 0
  std::string Label;                // without the mark: written even when ""
  std::string internal;             // private: never on the wire, still rendered
  std::string Instance;             // key "-": never on the wire, still rendered
};
// Puts the instance under the key "group"; this outer record is why its renderings begin with two
// braces.
struct WtDoc {
  WtInstance Group;
};
struct WtExample {
  std::string Name;
  int64_t Count = 0;
  std::vector<WtEntry> List;
};

}  // namespace client

// Each field gives the member's name, its JSON key, the member pointer and, where needed, a mark.
// A specialization must stand after the complete struct and before the first use that would
// instantiate the table for that record.
template <>
inline constexpr auto client::wire::fields<client::WtEntry> =
    wire::table(wire::field("Name", "name", &client::WtEntry::Name),
                wire::field("Port", "port", &client::WtEntry::Port));
template <>
inline constexpr auto client::wire::fields<client::WtNested> =
    wire::table(wire::field("Text", "text", &client::WtNested::Text));
// The table follows the order of the struct, which is the order the expected texts rely on. A
// field without a mark is left out when empty, kAlways keeps it in, and kPrivate hides it from
// encoding and decoding but not from rendering. A new member needs an entry here to take part in
// any of the three.
template <>
inline constexpr auto client::wire::fields<client::WtInstance> =
    wire::table(wire::field("ConnRate", "conn-rate", &client::WtInstance::ConnRate),
                wire::field("Host", "member-list", &client::WtInstance::Host),
                wire::field("Name", "name", &client::WtInstance::Name),
                wire::field("Template", "template", &client::WtInstance::Template),
                wire::field("Migrate", "migrate-vip", &client::WtInstance::Migrate),
                wire::field("Always", "always", &client::WtInstance::Always, wire::kAlways),
                wire::field("Label", "label", &client::WtInstance::Label, wire::kAlways),
                wire::field("internal", "internal", &client::WtInstance::internal, wire::kPrivate),
                wire::field("Instance", "-", &client::WtInstance::Instance, wire::kPrivate));
template <>
inline constexpr auto client::wire::fields<client::WtExample> =
    wire::table(wire::field("Name", "name", &client::WtExample::Name),
                wire::field("Count", "count", &client::WtExample::Count),
                wire::field("List", "list", &client::WtExample::List));
// Group has no mark and is still written when empty, because nested records are not subject to the
// omission rule.
template <>
inline constexpr auto client::wire::fields<client::WtDoc> =
    wire::table(wire::field("Group", "group", &client::WtDoc::Group));

namespace client {
namespace {

// What a case yields: the encoding, the rendering, or the decoded record's rendering
// ("error" when decoding fails).
template <wire::Record R>
std::string decoded(std::string_view text) {
  // Value-initialized, so that a key missing from the text shows up as an empty field. decode
  // returns the error, if any: a true result means failure.
  R r{};
  if (wire::decode(text, r)) return "error";
  return wire::render(r);
}

// Lets a case set just the fields it is about; the others keep their empty values and show how
// those are treated.
WtDoc doc(std::function<void(WtInstance&)> fill) {
  WtDoc d;
  fill(d.Group);
  return d;
}

// got is a function so that the work runs inside the test. Computed directly in the table, it
// would run during static initialization, before any test could report a failure.
struct Case {
  const char* rule;
  std::function<std::string()> got;
  std::string want;
};

const Case kCases[] = {
    // Encoding.
    {"all empty: only the nested record and the unmarked fields",
     [] { return wire::encode(WtDoc{}); }, R"({"group":{"template":{},"always":0,"label":""}})"},
    {"declaration order, each under its key, no white space",
     [] {
       // The fields are set out of order on purpose: the output follows the table. The second
       // entry, {"", 0}, loses both fields but keeps its place in the list as {}.
       return wire::encode(doc([](WtInstance& g) {
         g.Label = "l";
         g.Name = "sg1";
         g.Host = {{"s1", 80}, {"", 0}};
         g.ConnRate = 5;
         g.Template.Text = "t";
       }));
     },
     R"({"group":{"conn-rate":5,"member-list":[{"name":"s1","port":80},{}],"name":"sg1","template":{"text":"t"},"always":0,"label":"l"}})"},
    {"an optional block is written when present, even empty",
     [] { return wire::encode(doc([](WtInstance& g) { g.Migrate = WtNested{}; })); },
     R"({"group":{"template":{},"migrate-vip":{},"always":0,"label":""}})"},
    {"private fields and key \"-\" are never written",
     [] {
       // Both fields are filled, yet the expected text equals that of the empty document.
       return wire::encode(doc([](WtInstance& g) {
         g.internal = "x";
         g.Instance = "10.1.1.0+/24";
       }));
     },
     R"({"group":{"template":{},"always":0,"label":""}})"},
    {"<, > and & escaped; quotes, backslashes and controls escaped",
     [] { return wire::encode(doc([](WtInstance& g) { g.Name = "a<b>&c\"d\\e\n\t\x01"; })); },
     R"({"group":{"name":"a\u003cb\u003e\u0026c\"d\\e\n\t\u0001","template":{},"always":0,"label":""}})"},
    {"invalid UTF-8 becomes U+FFFD; valid multi-byte text stays",
     [] { return wire::encode(doc([](WtInstance& g) { g.Name = "x\xff\xc3(y\xc3\xa9"; })); },
     "{\"group\":{\"name\":\"x\\ufffd\\ufffd(y\xc3\xa9\",\"template\":{},\"always\":0,"
     "\"label\":\"\"}}"},
    {"negative and extreme integers in decimal",
     [] {
       // INT64_MIN has no positive counterpart in int64_t, so code that negates the number before
       // printing its digits would overflow here.
       return wire::encode(doc([](WtInstance& g) {
         g.ConnRate = INT64_MIN;
         g.Always = -1;
       }));
     },
     R"({"group":{"conn-rate":-9223372036854775808,"template":{},"always":-1,"label":""}})"},
    {"the login document omits nothing", [] { return wire::encode(ferrox::Payload{}); },
     R"({"credentials":{"username":"","password":""}})"},

    // Rendering.
    {"rendering: every field in order, private ones too",
     [] {
       // Values are separated by one space and an empty string adds nothing, so gaps count. After
       // "vs1" come Template {}, the absent Migrate {}, Always 0, an empty Label (hence two
       // spaces), "i" and an empty Instance, which leaves the space before the braces.
       return wire::render(doc([](WtInstance& g) {
         g.Name = "vs1";
         g.internal = "i";
       }));
     },
     "{{0 [] vs1 {} {} 0  i }}"},
    {"rendering: lists of records, an optional block like its record",
     [] {
       // Name is empty, hence the two spaces after the list. Migrate shows as {m}, without a sign
       // that it is optional; an absent block and a present but empty one both render as {}, so
       // encoding is what tells them apart.
       return wire::render(doc([](WtInstance& g) {
         g.Host = {{"s1", 80}, {"s2", 0}};
         g.Migrate = WtNested{"m"};
       }));
     },
     "{{0 [{s1 80} {s2 0}]  {} {m} 0   }}"},
    {"rendering: text, integer, empty list",
     [] {
       return wire::render(WtEntry{"vs1", 0});
     },
     "{vs1 0}"},

    // Decoding.
    {"exact keys", [] { return decoded<WtDoc>(R"({"group":{"name":"a","conn-rate":3}})"); },
     "{{3 [] a {} {} 0   }}"},
    {"keys without regard to letter case",
     [] { return decoded<WtDoc>(R"({"GROUP":{"Name":"a","Member-List":[{"NAME":"s"}]}})"); },
     "{{0 [{s 0}] a {} {} 0   }}"},
    {"unknown keys are ignored, a device error document decodes empty",
     [] {
       // Decoding succeeds although nothing of the object was in the reply. A caller therefore
       // cannot take a successful decode as proof that the object exists and must look at the
       // status too.
       return decoded<WtDoc>(
           R"({"response":{"status":"fail","err":{"code":404,"msg":"Object specified does not exist"}}})");
     },
     "{{0 []  {} {} 0   }}"},
    {"null keeps the empty value",
     [] {
       // null is accepted for a string, an integer, a list and a record alike, while any other
       // value of the wrong kind is an error, as the cases further down show.
       return decoded<WtDoc>(
           R"({"group":{"name":null,"conn-rate":null,"member-list":null,"template":null}})");
     },
     "{{0 []  {} {} 0   }}"},
    {"a present optional block is decoded",
     [] { return decoded<WtDoc>(R"({"group":{"migrate-vip":{"text":"m"}}})"); },
     "{{0 []  {} {m} 0   }}"},
    {"private fields and key \"-\" are never read",
     [] { return decoded<WtDoc>(R"({"group":{"internal":"x","-":"y"}})"); },
     "{{0 []  {} {} 0   }}"},
    {"invalid UTF-8 in a reply becomes U+FFFD",
     [] { return decoded<WtEntry>("{\"name\":\"a\xff\"}"); }, "{a\xef\xbf\xbd 0}"},
    {"the largest and smallest integers fit",
     [] {
       // The two ends of int64_t. One more than the largest, 9223372036854775808, is a case of its
       // own below and must fail rather than wrap or be clamped.
       return decoded<WtEntry>(R"({"port":9223372036854775807})") + " " +
              decoded<WtEntry>(R"({"port":-9223372036854775808})");
     },
     "{ 9223372036854775807} { -9223372036854775808}"},
    {"a JSON null document decodes empty", [] { return decoded<WtEntry>("null"); }, "{ 0}"},
    {"a fraction for an integer fails", [] { return decoded<WtEntry>(R"({"port":1.5})"); },
     "error"},
    {"an integral float for an integer fails", [] { return decoded<WtEntry>(R"({"port":1.0})"); },
     "error"},
    {"an integer out of range fails",
     [] { return decoded<WtEntry>(R"({"port":9223372036854775808})"); }, "error"},
    {"a string for an integer fails", [] { return decoded<WtEntry>(R"({"port":"80"})"); }, "error"},
    {"an object for a string fails", [] { return decoded<WtEntry>(R"({"name":{}})"); }, "error"},
    {"a number for a string fails", [] { return decoded<WtEntry>(R"({"name":1})"); }, "error"},
    {"a boolean for an integer fails", [] { return decoded<WtEntry>(R"({"port":true})"); },
     "error"},
    {"an object for a list fails", [] { return decoded<WtDoc>(R"({"group":{"member-list":{}}})"); },
     "error"},
    {"an array for a record fails", [] { return decoded<WtDoc>(R"({"group":[]})"); }, "error"},
    {"a wrong kind deep inside fails",
     [] { return decoded<WtDoc>(R"({"group":{"member-list":[{"port":"x"}]}})"); }, "error"},
    {"an HTML page fails", [] { return decoded<WtDoc>("<html><body>502</body></html>"); }, "error"},
    {"an empty body fails", [] { return decoded<WtDoc>(""); }, "error"},
    {"more than one JSON value fails", [] { return decoded<WtDoc>("{} {}"); }, "error"},
    {"a truncated document fails", [] { return decoded<WtDoc>(R"({"group":{"name":"a)"); },
     "error"},
    {"the login reply",
     [] {
       // The escaped quotes arrive as plain ones, and the unknown key "extra" is skipped inside
       // the nested record as well.
       return decoded<ferrox::Res>(
           R"({"authresponse":{"signature":"s \"q\"","description":"d","extra":1}})");
     },
     "{{s \"q\" d}}"},
};

// EXPECT_EQ lets the remaining rows run after a mismatch, and the rule's text tells which row it
// was.
TEST(ClientWire, Rules) {
  for (const Case& c : kCases) EXPECT_EQ(c.got(), c.want) << c.rule;
}

// A decoding error says what did not fit, never the reply's text beyond one character.
TEST(ClientWire, DecodingErrorsNameTheFieldNotTheText) {
  WtDoc d;
  // The path in the message is built from the JSON keys, not the member names: Host appears as
  // "member-list". The list index is not part of it.
  auto kind = wire::decode(R"({"group":{"member-list":[{"port":"secret-value"}]}})", d);
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind->message,
            "json: cannot unmarshal string into field group.member-list.port of type int64");
  // The three texts fail in different ways: a string cut off before its closing quote, a bare
  // word, and a page that is not JSON at all.
  for (const char* text :
       {R"({"group":{"name":"secret-value)", "secret-value", "<b>secret-value"}) {
    auto err = wire::decode(text, d);
    ASSERT_TRUE(err) << text;
    EXPECT_EQ(err->message.find("secret"), std::string::npos) << err->message;
    // The bare word fails at its first character, which the message may quote. Searching for the
    // word without its "s" also catches a message that quotes the text from the second character
    // on.
    EXPECT_EQ(err->message.find("ecret"), std::string::npos) << err->message;
  }
}

// A reply nested deeper than any document is refused before it is parsed: its tree would cost
// about 70 bytes of memory for each byte of text.
TEST(ClientWire, NestingBeyondTheLimitIsRefusedUnparsed) {
  // Builds arrays nested the given number of levels, with nothing inside. At exactly kMaxDepth the
  // text passes the depth check and fails for another reason, an array where a record is expected;
  // that pins the limit from below.
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  WtDoc d;
  auto err = wire::decode(nested(wire::kMaxDepth), d);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "json: cannot unmarshal array into document of type object");
  // One level too many, then 16 MiB of brackets that are never closed, then a string holding an
  // escaped quote. In the last, a scan that took the escaped quote for the end of the string would
  // read the real end as a new start and miss the 100 brackets after it.
  for (const std::string& text : {nested(wire::kMaxDepth + 1), std::string(16 << 20, '['),
                                  R"({"group":{"name":"\"")" + nested(100) + "}}"}) {
    err = wire::decode(text, d);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message, "the JSON input is nested more than 64 levels deep");
  }
  // Brackets inside strings (escaped quotes included) are text.
  std::string brackets = R"(\"[[{)" + std::string(100, '[');
  // The reverse of the case above: here the escaped quote must not end the string, or the more
  // than 100 brackets behind it would count as nesting and the document would be refused.
  ASSERT_FALSE(wire::decode(R"({"group":{"name":")" + brackets + R"("}})", d));
  EXPECT_EQ(d.Group.Name, "\"[[{" + std::string(100, '['));
}

// The name-matching mapper's access: a field by its JSON key, with the same value rules.
TEST(ClientWire, AssignByKey) {
  WtEntry e;
  std::optional<Error> err;
  // Two separate answers: the return value says whether the key belongs to a field, err whether
  // the value fitted. A known key with a bad value therefore gives true and an error, as the
  // string "x" does below.
  EXPECT_TRUE(wire::assignByKey(e, "port", nlohmann::json(8080), err));
  EXPECT_FALSE(err);
  EXPECT_EQ(e.Port, 8080);
  EXPECT_TRUE(wire::assignByKey(e, "port", nlohmann::json("x"), err));
  EXPECT_TRUE(err);
  EXPECT_EQ(e.Port, 8080);  // a value that does not fit leaves the field as it was
  // The key must match exactly, unlike in decode, which takes "Port" for "port". A private field
  // is not found either.
  EXPECT_FALSE(wire::assignByKey(e, "Port", nlohmann::json(1), err));
  WtInstance g;
  EXPECT_FALSE(wire::assignByKey(g, "internal", nlohmann::json("x"), err));
}

}  // namespace
}  // namespace client
