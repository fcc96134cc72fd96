/*
 * Repeats an exchange while its result is worth another attempt and the connection's count of
 * retries is not used up. Send asks retryable about each result, takes the longer of the backoff
 * and the reply's Retry-After, logs, sleeps and calls DoHttp again. Whatever ends the loop, the
 * caller gets the result of the last exchange made.
 */
#include "client/Retry.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>

#include "client/Stop.h"
#include "util/customlogger.h"

namespace client {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstWait{500};
constexpr milliseconds kLongestWait{8000};
constexpr milliseconds kLongestRetryAfter{60000};

bool idempotent(const std::string& method) {
  return method == "GET" || method == "PUT" || method == "DELETE" || method == "HEAD" ||
         method == "OPTIONS";
}

// Retry k (from 1): half to all of 0.5 s * 2^(k-1), at most 8 s.
milliseconds backoff(int retry) {
  // Retry 3 has a full wait of 500 * 4 = 2000 ms and picks from 1000 to 2000; retry 6 would have
  // 16000, is cut to 8000 and picks from 4000 to 8000. The exponent is capped so that a large
  // retry count cannot overflow the shift.
  milliseconds full = kFirstWait * (1LL << std::min(retry - 1, 10));
  full = std::min(full, kLongestWait);
  // One generator per thread, so no lock is needed.
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<long long> pick(full.count() / 2, full.count());
  return milliseconds(pick(random));
}

// Waits in short steps, so that a stop ends the wait. False when stopped.
bool waitFor(milliseconds wait) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    if (ExchangesStopped()) return false;
    auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
    std::this_thread::sleep_for(std::min(left, milliseconds(50)));
  }
  // Catches a stop that came during the last step, or before a wait of zero length.
  return !ExchangesStopped();
}

std::string seconds(milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(wait.count()) / 1000.0);
  return text;
}

}  // namespace

bool retryable(const std::string& method, const HttpResult& result) {
  if (result.reply) {
    long code = result.reply->code;
    return idempotent(method) && (code == 429 || code == 502 || code == 503 || code == 504);
  }
  // Without a reply, only an error of cause Other goes on to the steps below.
  if (!result.err || result.err->cause != Error::Cause::Other) return false;
  switch (result.failedAt) {
    case HttpResult::Step::Connect:
      return true;  // nothing was sent
    case HttpResult::Step::Send:
    case HttpResult::Step::Receive:
      return idempotent(method);
    case HttpResult::Step::None:
    case HttpResult::Step::Request:
      break;
  }
  return false;
}

std::optional<milliseconds> retryAfterWait(std::string_view value,
                                           std::chrono::system_clock::time_point now) {
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Up to nine digits fit easily once turned into milliseconds. Longer values are not converted:
    // the 120 s returned is above the limit, so Send gives up on them.
    if (value.size() > 9) return kLongestRetryAfter * 2;  // far too long either way
    return milliseconds(std::stoll(std::string(value)) * 1000);
  }
  std::tm tm{};
  std::string text(value);
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // The date must fill the whole value; text after "GMT" makes it invalid.
  if (!end || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC, where mktime would apply the local time zone.
  auto at = std::chrono::system_clock::from_time_t(timegm(&tm));
  return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(at - now));
}

HttpResult Send(const std::string& method, const std::string& url,
                const std::optional<std::string>& body, const Headers& headers,
                const Connection& connection) {
  HttpResult result = DoHttp(method, url, body, headers, connection);
  for (int retry = 1; retry <= connection.maxRetries && retryable(method, result); ++retry) {
    milliseconds wait = backoff(retry);
    if (result.reply) {
      std::optional<milliseconds> asked = retryAfterWait(result.reply->retryAfter);
      // "60" is still waited for; "61" returns the reply to the caller at once.
      if (asked && *asked > kLongestRetryAfter) break;
      // Retry-After can only lengthen the wait: "3" makes the first retry wait 3000 ms, "0" leaves
      // the backoff as it was.
      if (asked) wait = std::max(wait, *asked);
    }
    const std::string after = result.reply
                                  ? method + " " + url + " answered " + result.reply->status
                                  : result.err->message;
    // Without a reply the error is present here, since retryable turns down a result that has
    // neither.
    util::GetLoggerInstance().Println("[INFO] retry " + std::to_string(retry) + " of " +
                                      std::to_string(connection.maxRetries) + " in " +
                                      seconds(wait) + " s after: " + after);
    // A stop during the wait returns the failure already in hand, not an error of its own.
    if (!waitFor(wait)) break;
    result = DoHttp(method, url, body, headers, connection);
  }
  return result;
}

}  // namespace client
