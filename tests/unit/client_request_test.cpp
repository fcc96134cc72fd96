// What a request may carry in its header: a name or value with CR, LF or NUL, or longer than
// kHeaderFieldLimit, is refused before anything is sent, as the exchange's error; the value is
// never quoted in it.
#include <gtest/gtest.h>

#include <string>

#include "client/Http.h"
#include "client/Request.h"

namespace client {
namespace {

const std::string kUrl = "https://127.0.0.1:1/axapi/v3/slb/server";  // never connected to

TEST(ClientRequest, RefusedHeaderFailsTheExchangeBeforeAnythingIsSent) {
  struct Case {
    std::string url;
    std::string name;
    std::string value;
    std::string error;  // what the exchange's error says
  };
  const std::string over(kHeaderFieldLimit + 1, 'a');
  const Case cases[] = {
      {kUrl, "Authorization", "token\r\nX-Injected: 1",
       "invalid header field value for \"Authorization\""},
      {kUrl, "Authorization", "token\nX", "invalid header field value for \"Authorization\""},
      {kUrl, "Authorization", "token\rX", "invalid header field value for \"Authorization\""},
      {kUrl, "authorization", std::string("tok\0en", 6),
       "invalid header field value for \"Authorization\""},
      // Past the limit; the second also past the 64 KB the HTTP library can hold in one field.
      {kUrl, "Authorization", over,
       "the header field value for \"Authorization\" is longer than the limit of 8192 bytes (8193 "
       "bytes)"},
      {kUrl, "Authorization", std::string(70000, 'a'), "(70000 bytes)"},
      {kUrl, "X-Bad\r\nName", "SECRET", "invalid header field name \"X-Bad\\x0d\\x0aName\""},
      {kUrl, std::string("X\0", 2), "SECRET", "invalid header field name \"X\\x00\""},
      {kUrl, std::string(70000, 'X'), "SECRET",
       "a header field name is longer than the limit of 8192 bytes (70000 bytes)"},
      {"https://" + std::string(70000, 'h') + "/axapi", "Accept", "application/json",
       "the host of the URL is longer than the limit of 8192 bytes (70000 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40) + " = " + c.value.substr(0, 40));
    HttpResult r = DoHttp("GET", c.url, std::nullopt, {{c.name, c.value}});
    ASSERT_TRUE(r.err);
    EXPECT_FALSE(r.reply);
    EXPECT_EQ(r.failedAt, HttpResult::Step::Request);  // refused before connecting
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.err->message.rfind("net/http: ", 0), 0u) << r.err->message;
    EXPECT_NE(r.err->message.find(c.error), std::string::npos) << r.err->message;
    EXPECT_EQ(r.err->message.find(c.value), std::string::npos) << "the value is quoted";
  }
}

TEST(ClientRequest, HeaderUpToTheLimitIsKeptUnderItsCanonicalName) {
  struct Case {
    std::string name;
    std::string value;
    std::string canonical;
  };
  const Case cases[] = {
      {"authorization", std::string(kHeaderFieldLimit, 'a'), "Authorization"},
      {"content-type", "application/json; charset=utf-8\t", "Content-Type"},
      {std::string(kHeaderFieldLimit, 'x'), "",
       std::string(1, 'X') + std::string(kHeaderFieldLimit - 1, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    auto prepared = prepareRequest("GET", kUrl, std::nullopt, {{c.name, c.value}});
    const Request* req = std::get_if<Request>(&prepared);
    ASSERT_TRUE(req) << std::get<Error>(prepared).message;
    ASSERT_EQ(req->headers.count(c.canonical), 1u);
    EXPECT_EQ(req->headers.at(c.canonical), c.value);
  }
}

}  // namespace
}  // namespace client
