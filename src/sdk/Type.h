// A cty type: string, number, bool, list, set, map, object or dynamic (any type). Types are
// immutable values, cheap to copy (one shared pointer: every copy shares the same description),
// and safe to share between threads.
#pragma once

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

  Type() = default;  // dynamic
  static Type String();
  static Type Number();
  static Type Bool();
  static Type Dynamic() { return Type(); }
  static Type List(Type element);
  static Type Set(Type element);
  static Type Map(Type element);
  static Type Object(Attributes attributes);

  Kind kind() const;
  bool isPrimitive() const;
  bool isCollection() const;             // list, set or map
  const Type& element() const;           // list, set, map
  const Attributes& attributes() const;  // object
  // The names of an object's attributes, sorted as attributes() holds them.
  const std::vector<std::string>& attributeNames() const;
  // The position of attribute `name` in attributeNames(); nullopt when the object lacks it.
  std::optional<size_t> attributeIndex(std::string_view name) const;
  bool operator==(const Type& other) const;

  // The type's JSON form: "string", ["list","number"], ["object",{"a":"string"}].
  std::string json() const;
  // Reads a type JSON; nullopt when it is malformed.
  static std::optional<Type> fromJson(std::string_view text);
  std::string friendlyName() const;  // "string", "list of object", ...

 private:
  struct Node;
  explicit Type(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  static Type Primitive(Kind kind);
  std::shared_ptr<const Node> node_;  // none: dynamic
};

}  // namespace sdk
