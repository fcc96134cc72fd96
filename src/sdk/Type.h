// A cty type: string, number, bool, list, set, map, object or dynamic (any type). Types are
// immutable values, cheap to copy (nested parts are shared), and safe to share between threads.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace sdk
