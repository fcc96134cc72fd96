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

// A cty number: arbitrary precision in principle; held as a 64-bit integer when it is one, as a
// double otherwise, and as its decimal text when it fits neither exactly.
class Number {
 public:
  Number() = default;
  explicit Number(int64_t v) : rep_(Rep::Int), int_(v) {}
  static Number fromDouble(double v);
  // Parses a decimal number ("12", "-1.5", "1e3", "123456789012345678901234567890").
  static std::optional<Number> parse(std::string_view text);

  bool isInt64() const;   // a whole number within int64_t
  int64_t int64() const;  // requires isInt64()
  bool isWhole() const;   // no fractional part (any magnitude)
  double toDouble() const;
  std::string text() const;  // shortest exact decimal form
  bool operator==(const Number& other) const;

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
