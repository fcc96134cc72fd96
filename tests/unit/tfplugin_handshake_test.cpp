// The handshake pieces: cookie, version choice, raw base64 and the line itself.
#include <gtest/gtest.h>

#include "tfplugin/Handshake.h"

namespace {

using namespace tfplugin;

// The comparison covers the whole string, so one trailing space is enough to refuse. A null
// pointer, as getenv returns for an unset variable, counts as no match.
TEST(TfPluginHandshake, CookieMustMatchExactly) {
  EXPECT_TRUE(HasMagicCookie(kMagicCookieValue));
  EXPECT_FALSE(HasMagicCookie(nullptr));
  EXPECT_FALSE(HasMagicCookie(""));
  EXPECT_FALSE(HasMagicCookie((std::string(kMagicCookieValue) + " ").c_str()));
}

// The answer stays 5 even when the offer lacks it; the list collects entries that are not numbers.
// Spaces around an entry are dropped: "5, 6 ,v7" reports just "v7".
TEST(TfPluginHandshake, VersionIsFiveWhateverTheOffer) {
  struct Case {
    const char* offered;
    std::vector<std::string> invalid;
  } cases[] = {{"5", {}}, {"5,6", {}},    {"6,5", {}},         {"6", {}},
               {"", {}},  {"x,5", {"x"}}, {"5, 6 ,v7", {"v7"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    std::vector<std::string> invalid;
    EXPECT_EQ(NegotiateProtocolVersion(c.offered, &invalid), 5);
    EXPECT_EQ(invalid, c.invalid);
  }
  // Both pointers may be null: no offer, and no interest in the invalid entries.
  EXPECT_EQ(NegotiateProtocolVersion(nullptr, nullptr), 5);
}

TEST(TfPluginHandshake, RawBase64HasNoPadding) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},           {"f", "Zg"},          {"fo", "Zm8"},      {"foo", "Zm9v"},
               {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"\xff\xfe", "//4"}};
  for (const auto& c : cases) EXPECT_EQ(RawBase64(c.in), c.out) << c.in;
}

// The last field is the raw base64 of the fourth argument ("foo" gives "Zm9v"). When that is empty
// the final '|' stays, so the line still has six fields.
TEST(TfPluginHandshake, LineHasSixFields) {
  EXPECT_EQ(HandshakeLine(5, "unix", "/tmp/p/plugin.sock", ""),
            "1|5|unix|/tmp/p/plugin.sock|grpc|\n");
  EXPECT_EQ(HandshakeLine(5, "tcp", "127.0.0.1:10001", "foo"),
            "1|5|tcp|127.0.0.1:10001|grpc|Zm9v\n");
}

}  // namespace
