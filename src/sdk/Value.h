// Terraform's value model (cty): values of a Type that may be null or unknown.
// Values are immutable once built and may be shared between threads freely. A value is 16
// bytes: its type and one word that is either the value itself (null, unknown, a bool, or a
// whole number of up to 61 bits) or a pointer to a reference-counted content that every copy
// shares (a string, any other number, or the values of a collection). So a copy is cheap, and
// nulls, unknowns, bools and small numbers cost no allocation. An object holds its attributes'
// values only, in the order of its type's attribute names; a map holds its keys, sorted,
// beside its values.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/Number.h"
#include "sdk/Type.h"

namespace sdk {

// The reference count of the content a value points to (the rest lives in Value.cpp).
struct ValueContent {
  mutable std::atomic<uint32_t> refs{1};
  uint32_t kind = 0;
};

class Value {
 public:
  using Elements = std::vector<Value>;
  // Attributes (or map entries) by name, for building objects and maps.
  using Attributes = std::map<std::string, Value>;
  class AttributeView;

  Value() = default;  // a null Dynamic value
  Value(const Value& other) : type_(other.type_), word_(other.word_) { retain(); }
  Value(Value&& other) noexcept : type_(std::move(other.type_)), word_(other.word_) {
    other.word_ = 0;
  }
  Value& operator=(const Value& other) {
    Value copy(other);
    return *this = std::move(copy);
  }
  Value& operator=(Value&& other) noexcept {
    uintptr_t word = other.word_;
    other.word_ = 0;
    Type type = std::move(other.type_);
    release();
    word_ = word;
    type_ = std::move(type);
    return *this;
  }
  ~Value() { release(); }

  static Value Null(Type type);
  static Value Unknown(Type type);
  static Value String(std::string s);
  static Value NumberVal(Number n);
  static Value Int(int64_t v) { return NumberVal(Number(v)); }
  static Value Bool(bool b);
  static Value List(Type element, Elements elements);
  static Value Set(Type element, Elements elements);
  // A list or set of `type` (a list or set type), which it shares.
  static Value Collection(Type type, Elements elements);
  static Value Map(Type element, Attributes entries);
  // An object of the given type; attributes the type lacks are dropped, missing ones are null.
  static Value Object(Type type, Attributes attributes);
  // An object of the given type from the values of its attributes, in the order of
  // type.attributeNames() (one per name: missing ones are null, extras are dropped).
  static Value ObjectInTypeOrder(Type type, Elements values);
  // The zero value of a type: "" / 0 / false / empty collection / object of zero values.
  static Value Zero(const Type& type);

  const Type& type() const { return type_; }
  bool isNull() const { return word_ == kNull; }
  bool isKnown() const { return word_ != kUnknown; }
  bool isWhollyKnown() const;  // no unknown value at any depth

  // The content of a known value of the matching kind; "", 0, false or empty otherwise.
  const std::string& asString() const;
  Number asNumber() const;
  bool asBool() const;
  const Elements& elements() const;  // list, set
  // Name and value pairs, sorted by name: an object's attributes or a map's entries.
  AttributeView attributes() const;
  // The attribute of an object (or entry of a map); a null Dynamic value when absent.
  const Value& attr(std::string_view name) const;

  // Returns a copy with attribute `name` replaced (objects: only a name of the type; maps: the
  // entry is added when absent).
  Value withAttr(const std::string& name, Value v) const;

  bool operator==(const Value& other) const;  // same type, state and content
  std::string debugString() const;            // for diagnostics: cty.StringVal("x") style

 private:
  // The word: 0 is null, 1 unknown; low bits 010 a bool (its value in bit 3), 011 a whole number
  // (in the bits above); otherwise (low bits 000) a pointer to the content, which holds one
  // reference for this value.
  static constexpr uintptr_t kNull = 0, kUnknown = 1, kTagMask = 7, kBoolTag = 2, kIntTag = 3;
  static constexpr int kTagBits = 3;
  static constexpr int64_t kMaxInline = (int64_t{1} << (63 - kTagBits)) - 1;
  static constexpr int64_t kMinInline = -kMaxInline - 1;

  Value(Type type, uintptr_t word) : type_(std::move(type)), word_(word) {}
  Value(Type type, const ValueContent* adopted)  // takes over one reference
      : type_(std::move(type)), word_(reinterpret_cast<uintptr_t>(adopted)) {}
  const ValueContent* content() const {
    return word_ != kNull && (word_ & kTagMask) == 0 ? reinterpret_cast<const ValueContent*>(word_)
                                                     : nullptr;
  }
  void retain() const {
    if (const ValueContent* c = content()) c->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    const ValueContent* c = content();
    if (c && c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(c);
  }
  static void destroy(const ValueContent* content);
  // The values of a collection or object; keys (sorted) for a map only.
  const Elements& values() const;
  const std::vector<std::string>& keys() const;

  Type type_;
  uintptr_t word_ = kNull;
};

// The (name, value) pairs of an object or a map, as a range: for (const auto& [name, v] : ...).
class Value::AttributeView {
 public:
  struct Entry {
    const std::string& first;
    const Value& second;
  };
  class Iterator {
   public:
    Iterator(const std::string* name, const Value* value) : name_(name), value_(value) {}
    Entry operator*() const { return {*name_, *value_}; }
    Iterator& operator++() {
      ++name_;
      ++value_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return value_ != other.value_; }
    bool operator==(const Iterator& other) const { return value_ == other.value_; }

   private:
    const std::string* name_;
    const Value* value_;
  };

  AttributeView(const std::vector<std::string>& names, const Elements& values)
      : names_(names.data()), values_(values.data()), size_(values.size()) {}
  Iterator begin() const { return {names_, values_}; }
  Iterator end() const { return {names_ + size_, values_ + size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Entry operator[](size_t i) const { return {names_[i], values_[i]}; }  // i < size()

 private:
  const std::string* names_;
  const Value* values_;
  size_t size_;
};

}  // namespace sdk
