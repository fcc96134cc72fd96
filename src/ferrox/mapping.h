// The one mapping between a resource's attributes and its device document, derived from the
// wire record's field table (client/wire.h) and the type's short list of exceptions:
//  - schemaOf<R>: the resource schema. Each field of R's table that is on the wire becomes the
//    attribute named by its JSON key with "-" turned into "_" ("conn-rate" is conn_rate): an
//    int64_t an integer, a string a string, a list of records a list of blocks, an optional
//    record a list of at most one block, a nested record a list of exactly one block.
//  - readRecord<R>: the attributes of a block (or of the resource) into the record: every
//    attribute that has a document key fills the field of that key, at every level; an unset
//    attribute leaves its field empty; an optional record is present only when its block is.
//  - attributesOf<R>: the reverse, a device document (the parsed JSON of one record) into the
//    attribute values of the block: every field that the document carries fills its
//    attribute; a field that it lacks leaves the attribute null; attributes without a device
//    key stay null; fields a reply never fills (kNotRead) and private fields are never read.
//    A block that the document lacks is null too (so that a refresh can tell it from an empty
//    one); ferrox/refresh's asState makes such a value a state.
// One walk of the same table in each direction, so an attribute and its key cannot disagree.
// The template definitions are here; each resource type instantiates them for its record in its
// own file. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/wire.h"
#include "sdk/Schema.h"
#include "sdk/Value.h"

namespace ferrox::mapping {

// What the field table does not say about one block of a resource.
struct Exceptions {
  // Document keys that have no attribute (the resource does not offer them).
  std::vector<std::string> keysWithoutAttribute;
  // Attributes that have no document key: accepted, never sent, never read.
  sdk::SchemaMap attributesWithoutKey;
  // Lists of blocks that must have at least one entry.
  std::vector<std::string> requiredBlocks;
};

// By block path: "" for the record itself, "port_list" for the blocks of its "port-list",
// "ip" or "port_list.auth_cfg" further down. Each path at most once.
using ExceptionTable = std::vector<std::pair<std::string, Exceptions>>;

// The exceptions of the block at `path` (none when the table has no entry for it).
const Exceptions& exceptionsAt(const ExceptionTable& exceptions, const std::string& path);

// "conn-rate" -> "conn_rate".
std::string attributeOf(std::string_view key);

// The paths ("port_list.0.ipv6_acl") of the attributes without a device key that `config` sets,
// in the order of the exception table's entries; unknown values and blocks are skipped.
std::vector<std::string> configuredWithoutKey(const sdk::Value& config,
                                              const ExceptionTable& exceptions);

// The entries of a block attribute's value (none while it is null or unknown).
const sdk::Value::Elements& entriesOf(const sdk::Value& block);

// The member of the JSON object `object` whose key is `key`, matched exactly, else without
// regard to letter case (as the wire rules decode); nullptr when there is none.
const nlohmann::json* memberOf(const nlohmann::json& object, std::string_view key);

// ---- the three walks -------------------------------------------------------------------------

template <client::wire::Record R>
sdk::SchemaMap schemaOf(const ExceptionTable& exceptions, const std::string& path = "");

template <client::wire::Record R>
void readRecord(const sdk::Value& block, const sdk::SchemaMap& schema, R& record);

template <client::wire::Record R>
sdk::Value attributesOf(const nlohmann::json& object, const sdk::SchemaMap& schema);
// The same with `schema`'s implied type at hand (the values of a block share their type).
// With `recorded` (the recorded object of the schema, before a refresh from this document), an
// entry of a list of blocks that the refresh would keep as recorded (ferrox/refresh.h) is the
// recorded entry itself: the refresh's result is the same, and the device's copy of an entry
// that did not change is dropped as soon as it is made instead of being held beside the
// recorded one.
template <client::wire::Record R>
sdk::Value attributesOf(const nlohmann::json& object, const sdk::SchemaMap& schema,
                        const sdk::Type& type, const sdk::Value* recorded = nullptr);

// The attribute values of the record under `wrapper` in a whole parsed document
// ({"server":{...}}): attributesOf of that record (of an empty one when the key is missing).
template <client::wire::Record R>
sdk::Value documentAttributes(const nlohmann::json& document, std::string_view wrapper,
                              const sdk::SchemaMap& schema, const sdk::Value* recorded = nullptr);

// ---- how they are made -----------------------------------------------------------------------

namespace detail {

template <class M>
struct Nested {
  static constexpr bool list = false, optional = false;
  using Record = M;
};
template <class M>
struct Nested<std::vector<M>> {
  static constexpr bool list = true, optional = false;
  using Record = M;
};
template <class M>
struct Nested<std::optional<M>> {
  static constexpr bool list = false, optional = true;
  using Record = M;
};

template <class F>
void forEachField(F&& each, const auto& table) {
  std::apply([&](const auto&... field) { (each(field), ...); }, table);
}

bool contains(const std::vector<std::string>& names, const std::string& name);
std::string joinPath(const std::string& path, const std::string& attribute);

// The attribute of a known object value, or a null value.
const sdk::Value& attrOf(const sdk::Value& object, const std::string& name);

int64_t intOf(const sdk::Value& v);               // 0 unless a whole number within int64_t
std::string stringOf(const sdk::Value& v);        // "" unless a string
sdk::Value intValue(const nlohmann::json& v);     // null unless a JSON integer within int64_t
sdk::Value stringValue(const nlohmann::json& v);  // null unless a JSON string
// One null value per attribute of the object type `type`, in its order.
sdk::Value::Elements nullAttributes(const sdk::Type& type);
// `*recorded` when a refresh of it from `device` (an entry of a list of blocks of `element`)
// leaves it as it is, else `device`.
sdk::Value keptEntry(const sdk::Value* recorded, sdk::Value device, const sdk::SchemaMap& element);

}  // namespace detail

template <client::wire::Record R>
sdk::SchemaMap schemaOf(const ExceptionTable& exceptions, const std::string& path) {
  const Exceptions& own = exceptionsAt(exceptions, path);
  sdk::SchemaMap schema = own.attributesWithoutKey;
  detail::forEachField(
      [&](const auto& field) {
        if ((field.marks & client::wire::kPrivate) ||
            detail::contains(own.keysWithoutAttribute, field.key)) {
          return;
        }
        using M = std::remove_cvref_t<decltype(std::declval<R&>().*(field.member))>;
        const std::string name = attributeOf(field.key);
        if constexpr (std::is_same_v<M, int64_t>) {
          schema.emplace(name, sdk::Int());
        } else if constexpr (std::is_same_v<M, std::string>) {
          schema.emplace(name, sdk::String());
        } else {
          using N = detail::Nested<M>;
          sdk::Schema block =
              sdk::List(schemaOf<typename N::Record>(exceptions, detail::joinPath(path, name)));
          if constexpr (N::optional) {
            block.MaxItems(1);
          } else if constexpr (!N::list) {
            block.Required().MinItems(1).MaxItems(1);  // the document holds exactly one
          }
          if (detail::contains(own.requiredBlocks, name)) block.Required().MinItems(1);
          schema.emplace(name, std::move(block));
        }
      },
      client::wire::fields<R>);
  return schema;
}

template <client::wire::Record R>
void readRecord(const sdk::Value& block, const sdk::SchemaMap& schema, R& record) {
  detail::forEachField(
      [&](const auto& field) {
        if (field.marks & client::wire::kPrivate) return;
        const std::string name = attributeOf(field.key);
        auto it = schema.find(name);
        if (it == schema.end()) return;
        const sdk::Value& v = detail::attrOf(block, name);
        auto& member = record.*(field.member);
        using M = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<M, int64_t>) {
          member = detail::intOf(v);
        } else if constexpr (std::is_same_v<M, std::string>) {
          member = detail::stringOf(v);
        } else {
          using N = detail::Nested<M>;
          using E = typename N::Record;
          const sdk::SchemaMap& element = *it->second.elem;
          const sdk::Value::Elements& entries = entriesOf(v);
          if constexpr (N::list) {
            member.assign(entries.size(), E{});
            for (size_t i = 0; i < entries.size(); ++i) readRecord(entries[i], element, member[i]);
          } else if constexpr (N::optional) {
            member.reset();
            if (!entries.empty()) readRecord(entries.front(), element, member.emplace());
          } else {
            member = E{};
            if (!entries.empty()) readRecord(entries.front(), element, member);
          }
        }
      },
      client::wire::fields<R>);
}

template <client::wire::Record R>
sdk::Value attributesOf(const nlohmann::json& object, const sdk::SchemaMap& schema,
                        const sdk::Type& type, const sdk::Value* recorded) {
  sdk::Value::Elements values = detail::nullAttributes(type);
  detail::forEachField(
      [&](const auto& field) {
        if (field.marks & (client::wire::kPrivate | client::wire::kNotRead)) return;
        const std::string name = attributeOf(field.key);
        auto it = schema.find(name);
        std::optional<size_t> index = type.attributeIndex(name);
        if (it == schema.end() || !index) return;
        const nlohmann::json* v = memberOf(object, field.key);
        using M = std::remove_cvref_t<decltype(std::declval<R&>().*(field.member))>;
        if constexpr (std::is_same_v<M, int64_t>) {
          if (v) values[*index] = detail::intValue(*v);
        } else if constexpr (std::is_same_v<M, std::string>) {
          if (v) values[*index] = detail::stringValue(*v);
        } else {
          using N = detail::Nested<M>;
          using E = typename N::Record;
          const sdk::SchemaMap& element = *it->second.elem;
          const sdk::Type& listType = values[*index].type();
          const sdk::Type& elementType = listType.element();
          sdk::Value::Elements entries;
          if constexpr (N::list) {
            if (!v || !v->is_array()) return;
            const sdk::Value::Elements* mine =
                recorded ? &entriesOf(detail::attrOf(*recorded, name)) : nullptr;
            entries.reserve(v->size());
            for (const nlohmann::json& entry : *v) {
              const size_t i = entries.size();
              const sdk::Value* kept = mine && i < mine->size() ? &(*mine)[i] : nullptr;
              entries.push_back(detail::keptEntry(
                  kept, attributesOf<E>(entry, element, elementType, kept), element));
            }
          } else {
            if (!v || !v->is_object()) return;
            entries.push_back(attributesOf<E>(*v, element, elementType));
          }
          values[*index] = sdk::Value::Collection(listType, std::move(entries));
        }
      },
      client::wire::fields<R>);
  return sdk::Value::ObjectInTypeOrder(type, std::move(values));
}

template <client::wire::Record R>
sdk::Value attributesOf(const nlohmann::json& object, const sdk::SchemaMap& schema) {
  return attributesOf<R>(object, schema, sdk::ImpliedType(schema));
}

template <client::wire::Record R>
sdk::Value documentAttributes(const nlohmann::json& document, std::string_view wrapper,
                              const sdk::SchemaMap& schema, const sdk::Value* recorded) {
  static const nlohmann::json kNone = nlohmann::json::object();
  const nlohmann::json* inner = memberOf(document, wrapper);
  return attributesOf<R>(inner ? *inner : kNone, schema, sdk::ImpliedType(schema), recorded);
}

}  // namespace ferrox::mapping
