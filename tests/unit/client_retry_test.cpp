// Which failed exchanges another attempt may mend, and what a Retry-After asks for.
#include <gtest/gtest.h>

#include "client/Retry.h"

namespace client {
namespace {

using Step = HttpResult::Step;
using std::chrono::milliseconds;

// The result of an exchange that got an answer: err stays unset, so the status alone is left to
// decide.
HttpResult reply(long code) {
  HttpResult r;
  r.reply = Response{code, std::to_string(code), ""};
  return r;
}

// The result of an exchange without a reply. The cause defaults to Other, so a row names one just
// where the certificate is what failed.
HttpResult failure(Step at, Error::Cause cause = Error::Cause::Other) {
  HttpResult r;
  r.err = Error{"Get \"https://h/p\": x", cause};
  r.failedAt = at;
  return r;
}

TEST(ClientRetry, RetryableByMethodAndFailure) {
  struct Case {
    const char* method;
    HttpResult result;
    bool retried;
  };
  // For methods that can be repeated without a second effect, 429, 502, 503 and 504 or a broken
  // connection allow another attempt. A POST gets one just for a failed connect, as the device may
  // otherwise have acted on it already. A certificate failure also happens at the connect step,
  // but it would recur, so the cause overrides the step.
  const Case cases[] = {
      {"GET", reply(503), true},
      {"PUT", reply(429), true},
      {"DELETE", reply(502), true},
      {"GET", reply(504), true},
      {"GET", reply(500), false},
      {"GET", reply(404), false},
      {"GET", reply(200), false},
      {"POST", reply(503), false},  // the device had the request
      {"GET", failure(Step::Connect), true},
      {"POST", failure(Step::Connect), true},  // nothing was sent
      {"GET", failure(Step::Receive), true},
      {"DELETE", failure(Step::Send), true},
      {"POST", failure(Step::Send), false},
      {"POST", failure(Step::Receive), false},
      {"GET", failure(Step::Request), false},  // refused before connecting: it stays refused
      {"GET", failure(Step::Connect, Error::Cause::UntrustedCertificate), false},
      {"POST", failure(Step::Connect, Error::Cause::CertificateName), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(retryable(c.method, c.result), c.retried)
        << c.method << " " << (c.result.reply ? c.result.reply->code : 0) << " "
        << static_cast<int>(c.result.failedAt);
  }
}

TEST(ClientRetry, RetryAfterInSecondsOrAsADate) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const auto now = std::chrono::system_clock::from_time_t(784111777);
  // A date is turned into its distance from now: 08:49:47 is 10 seconds on, while 08:49:00 is 37
  // seconds back and gives 0 instead of a negative wait. A value that cannot be read gives
  // nullopt, which differs from 0, a request to wait no time.
  EXPECT_EQ(retryAfterWait("3", now), milliseconds(3000));
  EXPECT_EQ(retryAfterWait("0", now), milliseconds(0));
  EXPECT_EQ(retryAfterWait("Sun, 06 Nov 1994 08:49:47 GMT", now), milliseconds(10000));
  EXPECT_EQ(retryAfterWait("Sun, 06 Nov 1994 08:49:00 GMT", now), milliseconds(0));  // past
  EXPECT_EQ(retryAfterWait("", now), std::nullopt);
  EXPECT_EQ(retryAfterWait("soon", now), std::nullopt);
  EXPECT_EQ(retryAfterWait("-1", now), std::nullopt);
  // The exact wait is left open; it must merely exceed a minute and not wrap to something small or
  // negative.
  EXPECT_GT(*retryAfterWait("99999999999", now), milliseconds(60000));
}

}  // namespace
}  // namespace client
