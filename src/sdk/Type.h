// A cty type: string, number, bool, list, set, map, object or dynamic (any type). Types are
// immutable values, cheap to copy (one pointer to a reference-counted description that every
// copy shares: a value holds its type, so the type's size is part of every value's), and safe
// to share between threads.
#pragma once

#include <atomic>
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

  Type() = default;  // dynamic
  Type(const Type& other) : node_(other.node_) { retain(node_); }
  Type(Type&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  Type& operator=(const Type& other) {
    retain(other.node_);
    release(node_);
    node_ = other.node_;
    return *this;
  }
  Type& operator=(Type&& other) noexcept {
    const Counted* taken = other.node_;
    other.node_ = nullptr;
    release(node_);
    node_ = taken;
    return *this;
  }
  ~Type() { release(node_); }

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
  // The part of a description that copies count; the rest (Node) lives in Type.cpp.
  struct Counted {
    mutable std::atomic<uint64_t> refs{1};
  };
  struct Node;
  explicit Type(const Counted* adopted) : node_(adopted) {}  // takes over one reference
  static Type Primitive(Kind kind);
  // A new description of `kind` (one reference), filled in by `fill(Node&)`.
  template <typename Fill>
  static const Counted* describe(Kind kind, Fill&& fill);
  const Node* node() const;
  static void retain(const Counted* node) {
    if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(const Counted* node) {
    if (node && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(node);
  }
  static void destroy(const Counted* node);
  const Counted* node_ = nullptr;  // none: dynamic
};

}  // namespace sdk
