/*
 * Tests texts against the known forms, with inet_pton for addresses and a small decimal parser for
 * prefix lengths, and pairs each form with its description and its validation function. A
 * validation function returns an empty string for an accepted value, otherwise a phrase that
 * begins with "is" and quotes the value.
 */
#include "ferrox/forms.h"

#include <arpa/inet.h>

#include <cstdint>
#include <string>

namespace ferrox::forms {
namespace {

// "\"x\"" for the error texts: the value as configured, quoted.
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A decimal number without sign or leading zeros, at most `max`; -1 when it is not one.
int smallNumber(std::string_view s, int max) {
  // Three digits at most keep n below 1000, so it cannot overflow; "0" passes but "024" does not.
  if (s.empty() || s.size() > 3 || (s.size() > 1 && s[0] == '0')) return -1;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= max ? n : -1;
}

}  // namespace

bool isIPv4Address(std::string_view text) {
  // inet_pton takes exactly four dotted decimal numbers of 0 to 255, without leading zeros.
  in_addr out{};
  // The copy supplies the terminating null that inet_pton needs and a string_view may lack.
  return inet_pton(AF_INET, std::string(text).c_str(), &out) == 1;
}

bool isIPv6Address(std::string_view text) {
  in6_addr out{};
  return inet_pton(AF_INET6, std::string(text).c_str(), &out) == 1;
}

bool isMask(std::string_view text) {
  // "24" is accepted here; "33" falls through to inet_pton, which refuses it for not having four
  // parts.
  if (smallNumber(text, 32) >= 0) return true;
  in_addr out{};
  if (inet_pton(AF_INET, std::string(text).c_str(), &out) != 1) return false;
  // Host byte order puts the first octet in the highest bits, which the contiguity test below
  // relies on.
  uint32_t bits = ntohl(out.s_addr);
  uint32_t hostPart = ~bits;
  return (hostPart & (hostPart + 1)) == 0;  // ones, then zeros only
}

std::string text(Form form) {
  switch (form) {
    case Form::None:
      return "";
    case Form::Port:
      return "a port number, from 0 to 65535";
    case Form::IPv4Address:
      return "an IPv4 address such as `192.0.2.10`";
    case Form::IPv6Address:
      return "an IPv6 address such as `2001:db8::10`";
    case Form::Mask:
      return "a network mask, as a prefix length such as `24` or in dotted form such as "
             "`255.255.255.0`";
  }
  return "";
}

std::function<std::string(const sdk::Value&)> check(Form form) {
  switch (form) {
    case Form::None:
      // An empty std::function, which throws if called, so test it first.
      return {};
    case Form::Port:
      return [](const sdk::Value& v) -> std::string {
        const sdk::Number& n = v.asNumber();
        // isInt64() comes first, so int64() is read only from a number that fits.
        if (n.isInt64() && n.int64() >= 0 && n.int64() <= 65535) return "";
        return "is " + n.text() + "; a port number is a whole number from 0 to 65535.";
      };
    case Form::IPv4Address:
      return [](const sdk::Value& v) -> std::string {
        if (isIPv4Address(v.asString())) return "";
        return "is " + quoted(v.asString()) +
               ", not an IPv4 address: four numbers from 0 to 255 separated by dots, such as "
               "192.0.2.10.";
      };
    case Form::IPv6Address:
      return [](const sdk::Value& v) -> std::string {
        if (isIPv6Address(v.asString())) return "";
        return "is " + quoted(v.asString()) + ", not an IPv6 address such as 2001:db8::10.";
      };
    case Form::Mask:
      return [](const sdk::Value& v) -> std::string {
        if (isMask(v.asString())) return "";
        return "is " + quoted(v.asString()) +
               ", not a network mask: a prefix length from 0 to 32 such as 24, or a dotted "
               "mask such as 255.255.255.0.";
      };
  }
  return {};
}

}  // namespace ferrox::forms
