/*
 * Builds, reads, compares and prints typed values, each a type beside one word that holds null,
 * unknown, a bool or a small number directly, or points to reference-counted content. The builders
 * allocate a content with one reference and hand it to the private constructor that adopts it;
 * copies share it, and destroy frees it when the last one is released. Readers check the word's
 * tag and the content's kind, so a mismatch gives an empty result instead of a bad cast. A built
 * content changes only in its count, so withAttr makes a new value.
 */
#include "sdk/Value.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace sdk {

// Collections store their values side by side in vectors, so a larger Type would cost its extra
// bytes once per element.
static_assert(sizeof(Value) == 16, "a value is its type and one word");

namespace {

// A JSON string literal; invalid UTF-8 is replaced rather than refused.
std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The contents a value can point to, by ValueContent::kind.
enum Kind : uint32_t { kString, kNumber, kValues, kEntries };

struct StringContent : ValueContent {
  std::string text;
};
struct NumberContent : ValueContent {
  Number number;
};
struct ValuesContent : ValueContent {
  Value::Elements values;  // elements; an object's attributes in type order; map values
};
// Derives from ValuesContent so that values() can read maps through the same cast as other
// collections.
struct EntriesContent : ValuesContent {
  std::vector<std::string> keys;  // a map's keys, sorted
};

// The new content's count of 1 is the reference the adopting Value constructor takes over. The
// kind must match T: ValueContent has no virtual destructor, and destroy chooses the type to
// delete from kind alone.
template <typename T>
T* contentOf(Kind kind) {
  auto* c = new T();
  c->kind = kind;
  return c;
}

// The content of every empty collection (and empty map), held for the process's life.
const ValueContent* emptyCollection() {
  static const ValueContent* content = contentOf<ValuesContent>(kValues);
  // The static pointer keeps the initial reference and each value handed out adds one, so releases
  // bring the count back to 1 but not to 0, and destroy is not reached.
  content->refs.fetch_add(1, std::memory_order_relaxed);
  return content;
}

// A caller that passes keys must pass one per value, in the same sorted order. An empty map gets
// the shared content of kind kValues, for which keys() answers with its own empty list.
const ValueContent* collectionOf(Value::Elements values, std::vector<std::string> keys = {}) {
  if (values.empty()) return emptyCollection();
  if (keys.empty()) {
    auto* c = contentOf<ValuesContent>(kValues);
    c->values = std::move(values);
    return c;
  }
  auto* c = contentOf<EntriesContent>(kEntries);
  c->values = std::move(values);
  c->keys = std::move(keys);
  return c;
}

}  // namespace

// Called by release() for the last reference. Deleting a collection's vector releases its elements
// in turn, which may lead back here for their contents.
void Value::destroy(const ValueContent* content) {
  switch (content->kind) {
    case kString:
      delete static_cast<const StringContent*>(content);
      return;
    case kNumber:
      delete static_cast<const NumberContent*>(content);
      return;
    case kValues:
      delete static_cast<const ValuesContent*>(content);
      return;
    case kEntries:
      delete static_cast<const EntriesContent*>(content);
      return;
  }
}

Value Value::Null(Type type) { return Value(std::move(type), kNull); }

Value Value::Unknown(Type type) { return Value(std::move(type), kUnknown); }

Value Value::String(std::string s) {
  auto* c = contentOf<StringContent>(kString);
  c->text = std::move(s);
  return Value(Type::String(), static_cast<const ValueContent*>(c));
}

Value Value::NumberVal(sdk::Number n) {
  // The range test must come before the shift, which would lose the top three bits of a larger
  // number. 5 is stored as 5 * 8 + 3 = 43.
  if (n.isInt64() && n.int64() >= kMinInline && n.int64() <= kMaxInline) {
    return Value(Type::Number(), static_cast<uintptr_t>(n.int64()) << kTagBits | kIntTag);
  }
  auto* c = contentOf<NumberContent>(kNumber);
  c->number = std::move(n);
  return Value(Type::Number(), static_cast<const ValueContent*>(c));
}

// false is stored as 2 and true as 1 * 8 + 2 = 10, so neither collides with null (0) or unknown
// (1).
Value Value::Bool(bool b) { return Value(Type::Bool(), uintptr_t{b} << kTagBits | kBoolTag); }

Value Value::List(Type element, Elements elements) {
  return Value(Type::List(std::move(element)), collectionOf(std::move(elements)));
}

Value Value::Set(Type element, Elements elements) {
  return Value(Type::Set(std::move(element)), collectionOf(std::move(elements)));
}

Value Value::Collection(Type type, Elements elements) {
  return Value(std::move(type), collectionOf(std::move(elements)));
}

Value Value::Map(Type element, Attributes entries) {
  Elements values;
  std::vector<std::string> keys;
  values.reserve(entries.size());
  keys.reserve(entries.size());
  // std::map iterates in key order, which gives the sorted keys that the binary search in attr()
  // relies on. Its keys are const and must be copied; the values can be moved.
  for (auto& [key, v] : entries) {
    keys.push_back(key);
    values.push_back(std::move(v));
  }
  return Value(Type::Map(std::move(element)), collectionOf(std::move(values), std::move(keys)));
}

Value Value::Object(Type type, Attributes attributes) {
  Elements values;
  values.reserve(type.attributes().size());
  for (const auto& [name, at] : type.attributes()) {
    auto it = attributes.find(name);
    values.push_back(it == attributes.end() ? Null(at) : std::move(it->second));
  }
  return ObjectInTypeOrder(std::move(type), std::move(values));
}

Value Value::ObjectInTypeOrder(Type type, Elements values) {
  // Exactly one value per attribute, whatever the caller gave: missing ones null, extras dropped.
  size_t given = values.size();
  if (given != type.attributes().size()) {
    values.resize(type.attributes().size());
    size_t i = 0;
    for (const auto& [name, at] : type.attributes()) {
      // resize fills new places with null Dynamic values, so these are replaced by nulls of the
      // attribute's own type. With 2 values for 4 attributes, indices 2 and 3 are rewritten; with
      // 5 values, the fifth is already cut off and nothing is.
      if (i >= given) values[i] = Null(at);
      ++i;
    }
  }
  return Value(std::move(type), collectionOf(std::move(values)));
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
    case Type::Kind::Set:
      return Collection(type, {});
    case Type::Kind::Map:
      return Map(type.element(), {});
    case Type::Kind::Object: {
      Elements values;
      values.reserve(type.attributes().size());
      for (const auto& [name, at] : type.attributes()) values.push_back(Zero(at));
      return ObjectInTypeOrder(type, std::move(values));
    }
    case Type::Kind::Dynamic:
      return Null(type);
  }
  return Null(type);
}

// Stops at the first unknown. A null counts as known: it has no content, so values() is empty.
bool Value::isWhollyKnown() const {
  if (!isKnown()) return false;
  for (const auto& v : values()) {
    if (!v.isWhollyKnown()) return false;
  }
  return true;
}

// The reference points into the shared content, so it is valid only while some value still holds
// that content.
const std::string& Value::asString() const {
  static const std::string none;
  const ValueContent* c = content();
  return c && c->kind == kString ? static_cast<const StringContent*>(c)->text : none;
}

Number Value::asNumber() const {
  // The signed cast makes the shift carry the sign down, so negative numbers survive; 43 gives
  // back 5.
  if ((word_ & kTagMask) == kIntTag) return Number(static_cast<int64_t>(word_) >> kTagBits);
  const ValueContent* c = content();
  return c && c->kind == kNumber ? static_cast<const NumberContent*>(c)->number : Number();
}

bool Value::asBool() const { return (word_ & kTagMask) == kBoolTag && (word_ >> kTagBits) != 0; }

// Looks only at the content's kind, not at the type, and so serves lists, sets, maps and objects
// alike; elements() adds the check on the type.
const Value::Elements& Value::values() const {
  static const Elements none;
  const ValueContent* c = content();
  return c && (c->kind == kValues || c->kind == kEntries)
             ? static_cast<const ValuesContent*>(c)->values
             : none;
}

const std::vector<std::string>& Value::keys() const {
  static const std::vector<std::string> none;
  const ValueContent* c = content();
  return c && c->kind == kEntries ? static_cast<const EntriesContent*>(c)->keys : none;
}

const Value::Elements& Value::elements() const {
  static const Elements none;
  Type::Kind kind = type_.kind();
  return kind == Type::Kind::List || kind == Type::Kind::Set ? values() : none;
}

Value::AttributeView Value::attributes() const {
  static const Elements none;
  switch (type_.kind()) {
    case Type::Kind::Object:
      // The view takes its size from the values, so the names paired with an empty list still give
      // an empty range.
      if (values().empty()) return {type_.attributeNames(), none};  // null or unknown
      return {type_.attributeNames(), values()};
    case Type::Kind::Map:
      return {keys(), values()};
    default:
      return {keys(), none};
  }
}

// An object gets the index from its type; a map searches its keys, whose positions are also those
// of the values. Calling attr() on the absent value returns it again, so lookups can be chained
// without checks in between.
const Value& Value::attr(std::string_view name) const {
  static const Value absent = Null(Type::Dynamic());
  const Elements& all = values();
  if (all.empty()) return absent;
  if (type_.kind() == Type::Kind::Object) {
    std::optional<size_t> i = type_.attributeIndex(name);
    return i && *i < all.size() ? all[*i] : absent;
  }
  if (type_.kind() == Type::Kind::Map) {
    const std::vector<std::string>& names = keys();
    auto it = std::lower_bound(names.begin(), names.end(), name);
    if (it != names.end() && *it == name) return all[it - names.begin()];
  }
  return absent;
}

Value Value::withAttr(const std::string& name, Value v) const {
  if (type_.kind() == Type::Kind::Object) {
    std::optional<size_t> i = type_.attributeIndex(name);
    if (!i || *i >= values().size()) return *this;  // not an attribute, or null or unknown
    // The elements' contents stay shared, but the new vector gets a content of its own, so other
    // values holding the old one see no change.
    Elements copy = values();
    copy[*i] = std::move(v);
    return ObjectInTypeOrder(type_, std::move(copy));
  }
  if (type_.kind() == Type::Kind::Map && isKnown() && !isNull()) {
    Attributes entries;
    for (const auto& [key, e] : attributes()) entries.emplace(key, e);
    entries.insert_or_assign(name, std::move(v));
    return Map(type_.element(), std::move(entries));
  }
  return *this;
}

bool Value::operator==(const Value& other) const {
  if (!(type_ == other.type_) || isNull() != other.isNull() || isKnown() != other.isKnown()) {
    return false;
  }
  // Equal words mean the same inline value or the same shared content. Different words prove
  // nothing yet for strings and collections, since equal ones may sit in separate contents.
  if (isNull() || !isKnown() || word_ == other.word_) return true;
  switch (type_.kind()) {
    case Type::Kind::String:
      return asString() == other.asString();
    case Type::Kind::Number:
      return asNumber() == other.asNumber();
    case Type::Kind::Bool:
      return asBool() == other.asBool();
    case Type::Kind::List:
    case Type::Kind::Set:
    case Type::Kind::Object:
      return values() == other.values();
    case Type::Kind::Map:
      return keys() == other.keys() && values() == other.values();
    case Type::Kind::Dynamic:
      return true;
  }
  return false;
}

// Null and unknown are tested first because the accessors used below would show them as empty,
// zero or false.
std::string Value::debugString() const {
  if (isNull()) return "cty.NullVal(cty." + type_.friendlyName() + ")";
  if (!isKnown()) return "cty.UnknownVal(cty." + type_.friendlyName() + ")";
  switch (type_.kind()) {
    case Type::Kind::String:
      return "cty.StringVal(" + quoted(asString()) + ")";
    case Type::Kind::Number:
      if (asNumber().isInt64()) return "cty.NumberIntVal(" + asNumber().text() + ")";
      return "cty.MustParseNumberVal(\"" + asNumber().text() + "\")";
    case Type::Kind::Bool:
      return asBool() ? "cty.True" : "cty.False";
    case Type::Kind::List:
    case Type::Kind::Set: {
      std::string out = type_.kind() == Type::Kind::List ? "cty.ListVal([" : "cty.SetVal([";
      for (size_t i = 0; i < elements().size(); ++i) {
        if (i) out += ", ";
        out += elements()[i].debugString();
      }
      return out + "])";
    }
    case Type::Kind::Map:
    case Type::Kind::Object: {
      std::string out = type_.kind() == Type::Kind::Map ? "cty.MapVal({" : "cty.ObjectVal({";
      bool first = true;
      for (const auto& [name, a] : attributes()) {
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
