// Device text as a diagnostic shows it: valid UTF-8, control characters escaped, long text capped
// at a character boundary with the count of what was left out.
#include <gtest/gtest.h>

#include <string>

#include "client/Endpoint.h"
#include "util/devicetext.h"

namespace {

TEST(UtilDeviceText, ControlCharactersAreEscapedAndTextIsValidUtf8) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain text stays", "Object already exists", "Object already exists"},
      {"newline and tab stay", "line 1\n\tline 2", "line 1\n\tline 2"},
      {"a screen clear", "\x1b[2J\x1b[1;1HApply complete!",
       "\\u001b[2J\\u001b[1;1HApply complete!"},
      {"bell, carriage return, delete",
       "a\x07"
       "b\rc\x7f",
       "a\\u0007b\\u000dc\\u007f"},
      {"a NUL", std::string("a\0b", 3), "a\\u0000b"},
      {"a C1 control sequence introducer",
       "x\xC2\x9B"
       "31m",
       "x\\u009b31m"},
      {"multi-byte characters stay", "\xE2\x98\x83 caf\xC3\xA9", "\xE2\x98\x83 caf\xC3\xA9"},
      {"an invalid byte",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"a sequence broken off", "ab\xE2\x98", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(util::deviceText(c.in), c.out) << c.name;
    EXPECT_EQ(util::withoutControls(c.in), c.out) << c.name;
  }
}

TEST(UtilDeviceText, LongTextIsCutAtACharacterBoundaryWithTheRestCounted) {
  std::string snowmen;
  for (int i = 0; i < 10; ++i) snowmen += "\xE2\x98\x83";  // 3 bytes each
  // 10 bytes hold 3 whole snowmen; the 21 bytes of the other 7 are counted.
  EXPECT_EQ(util::deviceText(snowmen, 10),
            "\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83\xE2\x80\xA6 (21 bytes more)");
  EXPECT_EQ(util::deviceText(snowmen, 30), snowmen);  // fits exactly
  // An escape is never cut in half: "\u001b" takes 6 bytes of the limit or none.
  EXPECT_EQ(util::deviceText("ab\x1b"
                             "cd",
                             5),
            "ab\xE2\x80\xA6 (3 bytes more)");
}

TEST(UtilDeviceText, AHugeDeviceMessageMakesASmallDiagnostic) {
  client::Outcome o;
  o.kind = client::Outcome::Kind::DeviceError;
  o.status = 400;
  o.statusText = "400 Bad\x1b[2J Request";
  o.message = std::string(10 << 20, 'm');
  std::string shown = o.describe();
  EXPECT_LT(shown.size(), util::kDeviceTextLimit + 200);
  EXPECT_NE(shown.find("(" + std::to_string((10 << 20) - util::kDeviceTextLimit) + " bytes more)"),
            std::string::npos);
  EXPECT_EQ(shown.rfind("The device answered 400 Bad\\u001b[2J Request: mmm", 0), 0u) << shown;
}

}  // namespace
