#include "sdk/Value.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace sdk {

namespace {

// A JSON string literal; invalid UTF-8 is replaced rather than refused.
std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Value Value::Null(Type type) {
  Value v;
  v.type_ = std::move(type);
  v.state_ = State::Null;
  return v;
}

Value Value::Unknown(Type type) {
  Value v = Null(std::move(type));
  v.state_ = State::Unknown;
  return v;
}

Value Value::String(std::string s) {
  Value v = Null(Type::String());
  v.state_ = State::Known;
  v.string_ = std::move(s);
  return v;
}

Value Value::NumberVal(sdk::Number n) {
  Value v = Null(Type::Number());
  v.state_ = State::Known;
  v.number_ = std::move(n);
  return v;
}

Value Value::Bool(bool b) {
  Value v = Null(Type::Bool());
  v.state_ = State::Known;
  v.bool_ = b;
  return v;
}

Value Value::List(Type element, Elements elements) {
  Value v = Null(Type::List(std::move(element)));
  v.state_ = State::Known;
  v.elements_ = std::move(elements);
  return v;
}

Value Value::Set(Type element, Elements elements) {
  Value v = Null(Type::Set(std::move(element)));
  v.state_ = State::Known;
  v.elements_ = std::move(elements);
  return v;
}

Value Value::Map(Type element, Attributes entries) {
  Value v = Null(Type::Map(std::move(element)));
  v.state_ = State::Known;
  v.attributes_ = std::move(entries);
  return v;
}

Value Value::Object(Type type, Attributes attributes) {
  Value v = Null(std::move(type));
  v.state_ = State::Known;
  v.attributes_ = std::move(attributes);
  return v;
}

Value Value::Zero(const Type& type) {
  switch (type.kind()) {
    case Type::Kind::String:
      return String("");
    case Type::Kind::Number:
      return Int(0);
    case Type::Kind::Bool:
      return Bool(false);
    case Type::Kind::List:
      return List(type.element(), {});
    case Type::Kind::Set:
      return Set(type.element(), {});
    case Type::Kind::Map:
      return Map(type.element(), {});
    case Type::Kind::Object: {
      Attributes attrs;
      for (const auto& [name, at] : type.attributes()) attrs.emplace(name, Zero(at));
      return Object(type, std::move(attrs));
    }
    case Type::Kind::Dynamic:
      return Null(type);
  }
  return Null(type);
}

bool Value::isWhollyKnown() const {
  if (state_ == State::Unknown) return false;
  for (const auto& e : elements_) {
    if (!e.isWhollyKnown()) return false;
  }
  for (const auto& [name, a] : attributes_) {
    if (!a.isWhollyKnown()) return false;
  }
  return true;
}

const Value& Value::attr(std::string_view name) const {
  static const Value absent = Null(Type::Dynamic());
  auto it = attributes_.find(std::string(name));
  return it == attributes_.end() ? absent : it->second;
}

Value Value::withAttr(const std::string& name, Value v) const {
  Value copy = *this;
  copy.attributes_[name] = std::move(v);
  return copy;
}

bool Value::operator==(const Value& other) const {
  if (!(type_ == other.type_) || state_ != other.state_) return false;
  if (state_ != State::Known) return true;
  switch (type_.kind()) {
    case Type::Kind::String:
      return string_ == other.string_;
    case Type::Kind::Number:
      return number_ == other.number_;
    case Type::Kind::Bool:
      return bool_ == other.bool_;
    case Type::Kind::List:
    case Type::Kind::Set:
      return elements_ == other.elements_;
    case Type::Kind::Map:
    case Type::Kind::Object:
      return attributes_ == other.attributes_;
    case Type::Kind::Dynamic:
      return true;
  }
  return false;
}

std::string Value::debugString() const {
  if (state_ == State::Null) return "cty.NullVal(cty." + type_.friendlyName() + ")";
  if (state_ == State::Unknown) return "cty.UnknownVal(cty." + type_.friendlyName() + ")";
  switch (type_.kind()) {
    case Type::Kind::String:
      return "cty.StringVal(" + quoted(string_) + ")";
    case Type::Kind::Number:
      if (number_.isInt64()) return "cty.NumberIntVal(" + number_.text() + ")";
      return "cty.MustParseNumberVal(\"" + number_.text() + "\")";
    case Type::Kind::Bool:
      return bool_ ? "cty.True" : "cty.False";
    case Type::Kind::List:
    case Type::Kind::Set: {
      std::string out = type_.kind() == Type::Kind::List ? "cty.ListVal([" : "cty.SetVal([";
      for (size_t i = 0; i < elements_.size(); ++i) {
        if (i) out += ", ";
        out += elements_[i].debugString();
      }
      return out + "])";
    }
    case Type::Kind::Map:
    case Type::Kind::Object: {
      std::string out = type_.kind() == Type::Kind::Map ? "cty.MapVal({" : "cty.ObjectVal({";
      bool first = true;
      for (const auto& [name, a] : attributes_) {
        if (!first) out += ", ";
        first = false;
        out += quoted(name) + ": " + a.debugString();
      }
      return out + "})";
    }
    case Type::Kind::Dynamic:
      return "cty.DynamicVal";
  }
  return "cty.DynamicVal";
}

}  // namespace sdk
