// Terraform's value model (cty): types and values that may be null or unknown.
// Values are immutable once built and may be shared between threads freely.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdk {

class Type {
 public:
  enum class Kind { String, Number, Bool, List, Set, Map, Object, Dynamic };
  using Attributes = std::map<std::string, Type>;  // sorted by name, as cty keeps them

  Type() : Type(Kind::Dynamic) {}
  static Type String() { return Type(Kind::String); }
  static Type Number() { return Type(Kind::Number); }
  static Type Bool() { return Type(Kind::Bool); }
  static Type Dynamic() { return Type(Kind::Dynamic); }
  static Type List(Type element);
  static Type Set(Type element);
  static Type Map(Type element);
  static Type Object(Attributes attributes);

  Kind kind() const { return kind_; }
  bool isPrimitive() const;
  bool isCollection() const;             // list, set or map
  const Type& element() const;           // list, set, map
  const Attributes& attributes() const;  // object
  bool operator==(const Type& other) const;

  // The type's JSON form: "string", ["list","number"], ["object",{"a":"string"}].
  std::string json() const;
  // Reads a type JSON; nullopt when it is malformed.
  static std::optional<Type> fromJson(std::string_view text);
  std::string friendlyName() const;  // "string", "list of object", ...

 private:
  explicit Type(Kind k) : kind_(k) {}
  Kind kind_;
  std::shared_ptr<const Type> element_;
  std::shared_ptr<const Attributes> attributes_;
};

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

class Value {
 public:
  using Elements = std::vector<Value>;
  using Attributes = std::map<std::string, Value>;

  Value() = default;  // a null Dynamic value
  static Value Null(Type type);
  static Value Unknown(Type type);
  static Value String(std::string s);
  static Value NumberVal(Number n);
  static Value Int(int64_t v) { return NumberVal(Number(v)); }
  static Value Bool(bool b);
  static Value List(Type element, Elements elements);
  static Value Set(Type element, Elements elements);
  static Value Map(Type element, Attributes entries);
  // An object of the given type; `attributes` must hold exactly the type's attributes.
  static Value Object(Type type, Attributes attributes);
  // The zero value of a type: "" / 0 / false / empty collection / object of zero values.
  static Value Zero(const Type& type);

  const Type& type() const { return type_; }
  bool isNull() const { return state_ == State::Null; }
  bool isKnown() const { return state_ != State::Unknown; }
  bool isWhollyKnown() const;  // no unknown value at any depth

  const std::string& asString() const { return string_; }
  const Number& asNumber() const { return number_; }
  bool asBool() const { return bool_; }
  const Elements& elements() const { return elements_; }        // list, set
  const Attributes& attributes() const { return attributes_; }  // object, map
  // The attribute of an object (or entry of a map); a null Dynamic value when absent.
  const Value& attr(std::string_view name) const;

  // Returns a copy with attribute `name` replaced (objects only).
  Value withAttr(const std::string& name, Value v) const;

  bool operator==(const Value& other) const;  // same type, state and content
  std::string debugString() const;            // for diagnostics: cty.StringVal("x") style

 private:
  enum class State : uint8_t { Null, Unknown, Known };
  Type type_;
  State state_ = State::Null;
  bool bool_ = false;
  std::string string_;
  Number number_;
  Elements elements_;
  Attributes attributes_;
};

}  // namespace sdk
