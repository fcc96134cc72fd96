// The exact decimal numbers of cty values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sdk {

// A cty number: an exact decimal. Held as a 64-bit integer when it is one, as a double when the
// double is exactly the number (from msgpack float64, or decimal text such as "2.5"), and as
// canonical decimal text otherwise ("0.1" from configuration, 2^64), so that a number read from
// the wire is written back unchanged.
class Number {
 public:
  Number() = default;
  explicit Number(int64_t v) : rep_(Rep::Int), int_(v) {}
  // NaN is no number; callers reject it before.
  static Number fromDouble(double v);
  // Parses a decimal number ("12", "-1.5", "1e3", "123456789012345678901234567890"); nullopt
  // for anything else, and for absurd exponents (beyond 10^±10000).
  static std::optional<Number> parse(std::string_view text);

  bool isInt64() const;   // a whole number within int64_t
  int64_t int64() const;  // requires isInt64()
  bool isWhole() const;   // no fractional part (any magnitude)
  bool isDouble() const;  // held exactly as a double that is not a whole int64
  bool isFinite() const;
  double toDouble() const;
  // Plain decimal text (no exponent unless the number is astronomically large or small): the
  // shortest form that reads back as the same double for a fractional double, else exact.
  std::string text() const;
  // The exact value as plain decimal text (what go-cty writes for numbers it cannot put in an
  // integer or a double).
  std::string exactText() const;
  bool operator==(const Number& other) const;  // exact comparison of the values

 private:
  enum class Rep { Int, Float, Text };
  Rep rep_ = Rep::Int;
  int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
};

}  // namespace sdk
