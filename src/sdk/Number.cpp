/*
 * Decimal texts and doubles both reduce to one canonical form, digits plus a power of ten, which
 * serves for parsing, printing and comparing. Parsing checks the grammar first, because the
 * conversion that follows indexes the text without checking it again. It then settles on the first
 * form that holds the value exactly: integer, double, or canonical text. Stored text is itself
 * output of the plain printer, so it can be converted again later without a failure check.
 */
#include "sdk/Number.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sdk {

namespace {

constexpr long kMaxExponent = 10000;  // beyond 10^±10000 a number text is refused
constexpr size_t kMaxPlain = 400;     // longer plain decimal texts are written with an exponent

// Canonical decimal: value = (negative ? -1 : 1) * 0.digits * 10^exponent, digits without
// leading or trailing zeros; zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  long exponent = 0;
  bool operator==(const Decimal&) const = default;
  // With no trailing zeros in digits, a digit right of the point is nonzero: 0.125 * 10^3 is 125
  // and whole, 0.125 * 10^2 is 12.5 and not.
  bool whole() const { return digits.empty() || exponent >= static_cast<long>(digits.size()); }
};

bool isDecimal(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." fails.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

// Reads a text that isDecimal accepted; nullopt when the exponent is absurd.
std::optional<Decimal> toDecimal(std::string_view s) {
  Decimal d;
  size_t i = 0;
  if (s[i] == '-' || s[i] == '+') d.negative = s[i++] == '-';
  std::string mantissa;
  long pointAt = -1;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      pointAt = static_cast<long>(mantissa.size());
    } else {
      mantissa += s[i];
    }
  }
  if (pointAt < 0) pointAt = static_cast<long>(mantissa.size());
  long exp = 0;
  if (i < s.size()) {
    ++i;
    bool negExp = false;
    if (s[i] == '-' || s[i] == '+') negExp = s[i++] == '-';
    for (; i < s.size(); ++i) {
      exp = exp * 10 + (s[i] - '0');
      // Checked per digit so that exp cannot overflow. The limit is looser than the final one
      // because leading zeros can offset the exponent: "0.0001e10003" ends at exactly 10000 and is
      // accepted.
      if (exp > 10 * kMaxExponent) return std::nullopt;
    }
    if (negExp) exp = -exp;
  }
  size_t first = mantissa.find_first_not_of('0');
  if (first == std::string::npos) return Decimal{};  // zero, whatever its sign
  size_t last = mantissa.find_last_not_of('0');
  d.digits = mantissa.substr(first, last - first + 1);
  // "-1.50e3" has mantissa "150" and pointAt 1, giving digits "15" and exponent 1 - 0 + 3 = 4,
  // that is -0.15 * 10^4.
  d.exponent = pointAt - static_cast<long>(first) + exp;
  if (d.exponent > kMaxExponent || d.exponent < -kMaxExponent) return std::nullopt;
  return d;
}

// The exact decimal value of a finite double (glibc prints every digit exactly).
Decimal exactDecimal(double v) {
  // The smallest double, 2^-1074, needs 1074 decimals. Huge values may be cut off at the buffer's
  // end, but only zeros after the point are lost.
  std::vector<char> buf(1200);
  std::snprintf(buf.data(), buf.size(), "%.1100f", v);
  return *toDecimal(buf.data());
}

std::string plainText(const Decimal& d) {
  if (d.digits.empty()) return "0";
  std::string out = d.negative ? "-" : "";
  long n = static_cast<long>(d.digits.size());
  if (d.exponent > static_cast<long>(kMaxPlain) || d.exponent < -static_cast<long>(kMaxPlain)) {
    out += d.digits.substr(0, 1);
    if (n > 1) out += "." + d.digits.substr(1);
    // One digit moves before the point, hence the minus one: 0.15 * 10^500 becomes "1.5e499".
    return out + "e" + std::to_string(d.exponent - 1);
  }
  if (d.exponent <= 0) return out + "0." + std::string(-d.exponent, '0') + d.digits;
  if (d.exponent >= n) return out + d.digits + std::string(d.exponent - n, '0');
  return out + d.digits.substr(0, d.exponent) + "." + d.digits.substr(d.exponent);
}

// Canonical decimal text of a finite double, shortest form that reads back exactly.
std::string shortestDouble(double v) {
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // 17 significant digits identify any double, so the last round always reads back as v.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace

Number Number::fromDouble(double v) {
  Number n;
  // The bound lies below 2^63, so the cast cannot overflow. Negative zero becomes integer 0 here.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18) {
    n.rep_ = Rep::Int;
    n.int_ = static_cast<int64_t>(v);
  } else {
    n.rep_ = Rep::Float;
    n.float_ = v;
  }
  return n;
}

std::optional<Number> Number::parse(std::string_view text) {
  if (!isDecimal(text)) return std::nullopt;
  std::optional<Decimal> d = toDecimal(text);
  if (!d) return std::nullopt;
  std::string plain = plainText(*d);
  // 20 characters fit the lowest int64 with its sign; a longer-valued 20-digit text is caught by
  // errno. The check of end rejects exponent forms such as "1e500", where strtoll stops at the
  // "e".
  if (d->whole() && plain.size() <= 20) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(plain.c_str(), &end, 10);
    if (errno == 0 && end && *end == '\0') return Number(static_cast<int64_t>(v));
  }
  double f = std::strtod(std::string(text).c_str(), nullptr);
  // "2.5" survives the round trip and becomes a double; "0.1" does not, since its nearest double
  // differs slightly, so it stays text.
  if (std::isfinite(f) && exactDecimal(f) == *d) return fromDouble(f);
  Number n;
  n.rep_ = Rep::Text;
  n.text_ = plain;
  return n;
}

bool Number::isInt64() const { return rep_ == Rep::Int; }

int64_t Number::int64() const { return int_; }

bool Number::isWhole() const {
  switch (rep_) {
    case Rep::Int:
      return true;
    case Rep::Float:
      return std::isfinite(float_) && float_ == std::trunc(float_);
    case Rep::Text:
      return toDecimal(text_)->whole();
  }
  return false;
}

bool Number::isDouble() const { return rep_ == Rep::Float; }

bool Number::isFinite() const { return rep_ != Rep::Float || std::isfinite(float_); }

double Number::toDouble() const {
  switch (rep_) {
    case Rep::Int:
      return static_cast<double>(int_);
    case Rep::Float:
      return float_;
    case Rep::Text:
      return std::strtod(text_.c_str(), nullptr);
  }
  return 0;
}

std::string Number::text() const {
  switch (rep_) {
    case Rep::Int:
      return std::to_string(int_);
    case Rep::Float:
      if (!std::isfinite(float_)) return shortestDouble(float_);
      if (float_ == std::trunc(float_)) return plainText(exactDecimal(float_));
      return plainText(*toDecimal(shortestDouble(float_)));
    case Rep::Text:
      return text_;
  }
  return "0";
}

std::string Number::exactText() const {
  if (rep_ == Rep::Float && std::isfinite(float_)) return plainText(exactDecimal(float_));
  return text();
}

bool Number::operator==(const Number& other) const {
  if (rep_ == Rep::Int && other.rep_ == Rep::Int) return int_ == other.int_;
  // Infinities must be settled here, as they have no decimal form to convert.
  if (!isFinite() || !other.isFinite()) {
    return rep_ == Rep::Float && other.rep_ == Rep::Float && float_ == other.float_;
  }
  auto decimal = [](const Number& n) {
    // text() would shorten the double nearest 0.1 to "0.1" and make it equal to the exact decimal
    // 0.1.
    if (n.rep_ == Rep::Float) return exactDecimal(n.float_);
    return *toDecimal(n.text());
  };
  return decimal(*this) == decimal(other);
}

}  // namespace sdk
