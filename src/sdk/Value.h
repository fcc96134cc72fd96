// Terraform's value model (cty): values of a Type that may be null or unknown.
// Values are immutable once built and may be shared between threads freely.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/Number.h"
#include "sdk/Type.h"

namespace sdk {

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
