/*
 * Builds the shared descriptions behind Type values, answers questions about them and converts
 * them to and from JSON. A factory fills a fresh Node through describe, and the Type it returns
 * adopts that Node's first reference; from then on the description is read but not changed. A null
 * node_ stands for dynamic, which is why the accessors test kind() before they use node().
 * Comparison, naming and JSON conversion recurse through element() and attributes().
 */
#include "sdk/Type.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sdk {

struct Type::Node : Type::Counted {
  Kind kind = Kind::Dynamic;
  Type element;                    // list, set, map
  Attributes attributes;           // object
  std::vector<std::string> names;  // object: the keys of `attributes`, in order
};

const Type::Node* Type::node() const { return static_cast<const Node*>(node_); }

// Counted has no virtual destructor, so the pointer must be cast back to Node before the delete,
// or the nested types and names would not be destroyed properly.
void Type::destroy(const Counted* node) { delete static_cast<const Node*>(node); }

// The count starts at 1 and the private Type constructor takes that reference over without
// retaining, so each result must be wrapped in exactly one Type. `fill` runs before the node can
// be shared.
template <typename Fill>
const Type::Counted* Type::describe(Kind kind, Fill&& fill) {
  auto* node = new Node();
  node->kind = kind;
  fill(*node);
  return node;
}

Type Type::Primitive(Kind kind) {
  // Every primitive type of the process shares one description, held for the process's life.
  static const Type string(describe(Kind::String, [](Node&) {}));
  static const Type number(describe(Kind::Number, [](Node&) {}));
  static const Type boolean(describe(Kind::Bool, [](Node&) {}));
  switch (kind) {
    case Kind::String:
      return string;
    case Kind::Number:
      return number;
    case Kind::Bool:
      return boolean;
    default:
      return Type();
  }
}

Type Type::String() { return Primitive(Kind::String); }
Type Type::Number() { return Primitive(Kind::Number); }
Type Type::Bool() { return Primitive(Kind::Bool); }

Type Type::List(Type element) {
  return Type(describe(Kind::List, [&](Node& n) { n.element = std::move(element); }));
}

Type Type::Set(Type element) {
  return Type(describe(Kind::Set, [&](Node& n) { n.element = std::move(element); }));
}

Type Type::Map(Type element) {
  return Type(describe(Kind::Map, [&](Node& n) { n.element = std::move(element); }));
}

Type Type::Object(Attributes attributes) {
  return Type(describe(Kind::Object, [&](Node& n) {
    n.attributes = std::move(attributes);
    n.names.reserve(n.attributes.size());
    // Copied from the map after the move, so the names come out sorted, as the binary search in
    // attributeIndex needs.
    for (const auto& [name, _] : n.attributes) n.names.push_back(name);
  }));
}

Type::Kind Type::kind() const { return node_ ? node()->kind : Kind::Dynamic; }

bool Type::isPrimitive() const {
  Kind k = kind();
  return k == Kind::String || k == Kind::Number || k == Kind::Bool;
}

bool Type::isCollection() const {
  Kind k = kind();
  return k == Kind::List || k == Kind::Set || k == Kind::Map;
}

const Type& Type::element() const {
  // The function returns a reference, so the fallback for a type without elements must outlive the
  // call.
  static const Type dynamic = Type::Dynamic();
  return isCollection() ? node()->element : dynamic;
}

const Type::Attributes& Type::attributes() const {
  static const Attributes none;
  return kind() == Kind::Object ? node()->attributes : none;
}

const std::vector<std::string>& Type::attributeNames() const {
  static const std::vector<std::string> none;
  return kind() == Kind::Object ? node()->names : none;
}

std::optional<size_t> Type::attributeIndex(std::string_view name) const {
  const std::vector<std::string>& names = attributeNames();
  // With the names id and name, "name" gives 1, while "key" lands on name, differs and gives
  // nullopt. The end check must come before the dereference.
  auto it = std::lower_bound(names.begin(), names.end(), name);
  if (it == names.end() || *it != name) return std::nullopt;
  return static_cast<size_t>(it - names.begin());
}

bool Type::operator==(const Type& other) const {
  if (node_ == other.node_) return true;  // the same description (or both dynamic)
  if (kind() != other.kind()) return false;
  // Descriptions built separately are compared by content: two lists of string are equal though
  // their nodes differ. For primitives the kind alone decides.
  if (isCollection()) return element() == other.element();
  if (kind() == Kind::Object) return attributes() == other.attributes();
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
      // Starts as an empty object rather than null, so an object type without attributes becomes
      // ["object",{}], which typeFromJson accepts.
      nlohmann::json attrs = nlohmann::json::object();
      for (const auto& [name, at] : t.attributes()) attrs[name] = typeToJson(at);
      return nlohmann::json::array({"object", attrs});
    }
  }
  return "dynamic";
}

std::optional<Type> typeFromJson(const nlohmann::json& j, int depth) {
  // Bounds the recursion on deeply nested input; the outermost type has depth 0.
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
  // A malformed inner type rejects the whole. For ["list",["set","bool"]] the bool is read at
  // depth 2, then wrapped in a set and a list.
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
  // The false turns off parse exceptions; malformed text gives a discarded value instead, tested
  // next.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return typeFromJson(j, 0);
}

std::string Type::friendlyName() const {
  switch (kind()) {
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
