// UTF-8 repair: invalid sequences become U+FFFD, and cuts for length end at character
// boundaries.
#include <gtest/gtest.h>

#include "util/utf8.h"

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(UtilUtf8, SanitizeReplacesEachInvalidByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + kFFFD + "b"},
      {"\xC3", kFFFD},                                      // a sequence broken off at the end
      {"\xC0\xAF", kFFFD + kFFFD},                          // an overlong form
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},              // a surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},             // four bytes
      {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},  // beyond U+10FFFF
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(util::utf8::sanitize(in), out) << in;
}

TEST(UtilUtf8, CutAtEndsAtACharacterBoundary) {
  const std::string e = "\xC3\xA9";              // two bytes
  const std::string smile = "\xF0\x9F\x98\x80";  // four bytes
  struct Case {
    std::string text;
    size_t max;
    std::string cut;
  };
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"ab" + e, 3, "ab"},
      {"ab" + e, 4, "ab" + e},
      {smile + "x", 3, ""},
      {"a" + smile, 4, "a"},
      {"a\xFF"
       "b",
       2, "a\xFF"},
      {"", 0, ""},
      {e, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(util::utf8::cutAt(c.text, c.max), c.cut) << c.text << " " << c.max;
  }
}

}  // namespace
