#include "sdk/Type.h"

#include <nlohmann/json.hpp>

namespace sdk {

Type Type::List(Type element) {
  Type t(Kind::List);
  t.element_ = std::make_shared<const Type>(std::move(element));
  return t;
}

Type Type::Set(Type element) {
  Type t(Kind::Set);
  t.element_ = std::make_shared<const Type>(std::move(element));
  return t;
}

Type Type::Map(Type element) {
  Type t(Kind::Map);
  t.element_ = std::make_shared<const Type>(std::move(element));
  return t;
}

Type Type::Object(Attributes attributes) {
  Type t(Kind::Object);
  t.attributes_ = std::make_shared<const Attributes>(std::move(attributes));
  return t;
}

bool Type::isPrimitive() const {
  return kind_ == Kind::String || kind_ == Kind::Number || kind_ == Kind::Bool;
}

bool Type::isCollection() const {
  return kind_ == Kind::List || kind_ == Kind::Set || kind_ == Kind::Map;
}

const Type& Type::element() const {
  static const Type dynamic = Type::Dynamic();
  return element_ ? *element_ : dynamic;
}

const Type::Attributes& Type::attributes() const {
  static const Attributes none;
  return attributes_ ? *attributes_ : none;
}

bool Type::operator==(const Type& other) const {
  if (kind_ != other.kind_) return false;
  if (isCollection()) return element() == other.element();
  if (kind_ == Kind::Object) return attributes() == other.attributes();
  return true;
}

namespace {

nlohmann::json typeToJson(const Type& t) {
  switch (t.kind()) {
    case Type::Kind::String:
      return "string";
    case Type::Kind::Number:
      return "number";
    case Type::Kind::Bool:
      return "bool";
    case Type::Kind::Dynamic:
      return "dynamic";
    case Type::Kind::List:
      return nlohmann::json::array({"list", typeToJson(t.element())});
    case Type::Kind::Set:
      return nlohmann::json::array({"set", typeToJson(t.element())});
    case Type::Kind::Map:
      return nlohmann::json::array({"map", typeToJson(t.element())});
    case Type::Kind::Object: {
      nlohmann::json attrs = nlohmann::json::object();
      for (const auto& [name, at] : t.attributes()) attrs[name] = typeToJson(at);
      return nlohmann::json::array({"object", attrs});
    }
  }
  return "dynamic";
}

std::optional<Type> typeFromJson(const nlohmann::json& j, int depth) {
  if (depth > 64) return std::nullopt;
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s == "string") return Type::String();
    if (s == "number") return Type::Number();
    if (s == "bool") return Type::Bool();
    if (s == "dynamic") return Type::Dynamic();
    return std::nullopt;
  }
  if (!j.is_array() || j.size() != 2 || !j[0].is_string()) return std::nullopt;
  const auto& kind = j[0].get_ref<const std::string&>();
  if (kind == "object") {
    if (!j[1].is_object()) return std::nullopt;
    Type::Attributes attrs;
    for (const auto& [name, at] : j[1].items()) {
      auto t = typeFromJson(at, depth + 1);
      if (!t) return std::nullopt;
      attrs.emplace(name, *t);
    }
    return Type::Object(std::move(attrs));
  }
  auto element = typeFromJson(j[1], depth + 1);
  if (!element) return std::nullopt;
  if (kind == "list") return Type::List(*element);
  if (kind == "set") return Type::Set(*element);
  if (kind == "map") return Type::Map(*element);
  return std::nullopt;
}

}  // namespace

std::string Type::json() const { return typeToJson(*this).dump(); }

std::optional<Type> Type::fromJson(std::string_view text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return typeFromJson(j, 0);
}

std::string Type::friendlyName() const {
  switch (kind_) {
    case Kind::String:
      return "string";
    case Kind::Number:
      return "number";
    case Kind::Bool:
      return "bool";
    case Kind::Dynamic:
      return "dynamic";
    case Kind::List:
      return "list of " + element().friendlyName();
    case Kind::Set:
      return "set of " + element().friendlyName();
    case Kind::Map:
      return "map of " + element().friendlyName();
    case Kind::Object:
      return "object";
  }
  return "dynamic";
}

}  // namespace sdk
