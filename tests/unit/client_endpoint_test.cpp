// The shared request pattern: names as path segments, the device's message in an error
// document, and the outcome of a reply by its status.
#include <gtest/gtest.h>

#include "client/Endpoint.h"

namespace client {
namespace {

// A byte outside letters, digits, "-", ".", "_" and "~" becomes "%" and two upper-case hex digits,
// so a two-byte character gives two groups: "%C3%BC". The names "." and ".." are encoded although
// dots are unreserved, because as plain segments they would be resolved as steps in the path and
// reach another resource; "..." has no such meaning and stays.
TEST(ClientEndpoint, PathSegmentEncodesEverythingButUnreservedCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"web-1.a_b~", "web-1.a_b~"},
      {"a/b", "a%2Fb"},
      {"x?y#z%", "x%3Fy%23z%25"},
      {"10.1.1.0+/24", "10.1.1.0%2B%2F24"},
      {"two words", "two%20words"},
      {"\xc3\xbc", "%C3%BC"},
      {"", ""},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
  };
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(pathSegment(plain), encoded) << plain;
}

TEST(ClientEndpoint, CollectionUrls) {
  constexpr Collection servers("/devcfg/v3/slb/server");
  EXPECT_EQ(servers.url("10.0.0.1:8443"), "https://10.0.0.1:8443/devcfg/v3/slb/server");
  EXPECT_EQ(servers.memberUrl("[::1]:8443", "web/1"),
            "https://[::1]:8443/devcfg/v3/slb/server/web%2F1");
  EXPECT_EQ(servers.memberUrl("h", ".."), "https://h/devcfg/v3/slb/server/%2E%2E");
  EXPECT_EQ(servers.memberUrlAt("h", "10.1.1.0+/24"),
            "https://h/devcfg/v3/slb/server/10.1.1.0+/24");
}

TEST(ClientEndpoint, DeviceMessageFromErrorDocumentsOrTheBody) {
  EXPECT_EQ(
      deviceMessage(
          R"({"response":{"status":"fail","err":{"code":400,"msg":"Object already exists"}}})"),
      "Object already exists");
  EXPECT_EQ(deviceMessage(R"({"error":{"message":"bad"}})"), "bad");
  EXPECT_EQ(deviceMessage("<html>Bad Gateway</html>\n"), "<html>Bad Gateway</html>");
  // 500 bytes are cut to 200. In the next case byte 200 is the first half of a two-byte character,
  // so the cut falls back to 199.
  EXPECT_EQ(deviceMessage(std::string(500, 'x')).size(), 200u);
  // The excerpt ends at a character boundary.
  EXPECT_EQ(deviceMessage(std::string(199, 'x') + "\xC3\xA9" + "y"), std::string(199, 'x'));
  EXPECT_EQ(deviceMessage(""), "");
  // A body nested deeper than any document is not parsed: its excerpt is the message.
  std::string deep = R"({"err":{"msg":"why","x":)" + std::string(100, '[');
  // At 124 bytes the text is under the cut and comes back whole, although it holds a "msg".
  EXPECT_EQ(deviceMessage(deep), deep);
}

TEST(ClientEndpoint, OutcomeByStatus) {
  const Error bad{"unexpected end of JSON input"};
  struct Case {
    long code;
    bool decodes;
    Outcome::Kind kind;
    bool accepted;
  };
  // The status is judged before the decoding: a decoding error turns 204 into Undecodable but
  // leaves 404 and 500 as they are. An undecodable 204 still counts as accepted, since the device
  // did take the request.
  const Case cases[] = {
      {200, true, Outcome::Kind::Success, true},
      {204, false, Outcome::Kind::Undecodable, true},
      {404, true, Outcome::Kind::NotFound, false},
      {404, false, Outcome::Kind::NotFound, false},
      {401, true, Outcome::Kind::DeviceError, false},
      {302, true, Outcome::Kind::DeviceError, false},
      {500, false, Outcome::Kind::DeviceError, false},
  };
  for (const Case& c : cases) {
    Response r{c.code, std::to_string(c.code) + " X", R"({"response":{"err":{"msg":"why"}}})"};
    Outcome o = outcomeOf(r, c.decodes ? std::nullopt : std::optional<Error>(bad));
    EXPECT_EQ(o.kind, c.kind) << c.code;
    EXPECT_EQ(o.accepted(), c.accepted) << c.code;
    EXPECT_EQ(o.status, c.code);
  }
  Outcome rejected =
      outcomeOf({400, "400 Bad Request", R"({"response":{"err":{"msg":"Object already exists"}}})"},
                std::nullopt);
  EXPECT_EQ(rejected.describe(), "The device answered 400 Bad Request: Object already exists");
  EXPECT_EQ(exchangeFailure(Error{"dial tcp: refused"}).describe(),
            "The request did not reach the device: dial tcp: refused");
  EXPECT_EQ(standardHeaders("Q42 s"), (Headers{{"Accept", "application/json"},
                                               {"Content-Type", "application/json"},
                                               {"Authorization", "Q42 s"}}));
}

}  // namespace
}  // namespace client
