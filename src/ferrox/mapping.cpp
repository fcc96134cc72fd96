/*
 * Supplies the non-template steps of the walks between attributes and device documents: naming,
 * exception lookup, and conversions that tolerate absent or mistyped input. Instead of failing,
 * the lookups return a shared empty value or nullptr, and the conversions return 0, "" or a typed
 * null. The templates can therefore walk a partly filled block or document without checking each
 * value first.
 */
#include "ferrox/mapping.h"

#include <algorithm>

#include "ferrox/refresh.h"

namespace ferrox::mapping {

std::string attributeOf(std::string_view key) {
  std::string out(key);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

namespace {

// Adds the paths below `prefix` of `names` that `block` (one element) sets, then walks on into
// the blocks that the remaining path `rest` names.
void collectWithoutKey(const sdk::Value& element, const std::string& prefix, std::string_view rest,
                       const sdk::SchemaMap& names, std::vector<std::string>& out) {
  if (element.isNull() || !element.isKnown()) return;
  // The path is used up, so `element` is the block whose keyless attributes are looked for.
  if (rest.empty()) {
    for (const auto& [name, schema] : names) {
      if (!element.attr(name).isNull()) out.push_back(prefix + name);
    }
    return;
  }
  // For "port_list.auth_cfg" this takes "port_list" and leaves "auth_cfg"; entry 0 then continues
  // with the prefix "port_list.0.". Without a dot, substr takes the whole rest.
  size_t dot = rest.find('.');
  std::string block(rest.substr(0, dot));
  std::string_view deeper = dot == std::string_view::npos ? "" : rest.substr(dot + 1);
  const sdk::Value::Elements& entries = entriesOf(element.attr(block));
  for (size_t i = 0; i < entries.size(); ++i) {
    collectWithoutKey(entries[i], prefix + block + "." + std::to_string(i) + ".", deeper, names,
                      out);
  }
}

}  // namespace

std::vector<std::string> configuredWithoutKey(const sdk::Value& config,
                                              const ExceptionTable& exceptions) {
  std::vector<std::string> out;
  for (const auto& [path, own] : exceptions) {
    if (own.attributesWithoutKey.empty()) continue;
    collectWithoutKey(config, "", path, own.attributesWithoutKey, out);
  }
  return out;
}

const Exceptions& exceptionsAt(const ExceptionTable& exceptions, const std::string& path) {
  // Static, because the function returns a reference that must outlive the call.
  static const Exceptions kNone;
  for (const auto& [at, own] : exceptions) {
    if (at == path) return own;
  }
  return kNone;
}

const sdk::Value::Elements& entriesOf(const sdk::Value& block) {
  static const sdk::Value::Elements kNone;
  // The kind is tested before elements() so that a value that is not a list counts as having no
  // entries.
  if (block.isNull() || !block.isKnown() || block.type().kind() != sdk::Type::Kind::List) {
    return kNone;
  }
  return block.elements();
}

const nlohmann::json* memberOf(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  // The exact match goes first, so a key differing only in case cannot win over it, whatever the
  // iteration order.
  auto exact = object.find(key);
  if (exact != object.end()) return &*exact;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (client::wire::keyEquals(it.key(), key, true)) return &*it;
  }
  return nullptr;
}

namespace detail {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string joinPath(const std::string& path, const std::string& attribute) {
  return path.empty() ? attribute : path + "." + attribute;
}

sdk::Value keptEntry(const sdk::Value* recorded, sdk::Value device, const sdk::SchemaMap& element) {
  // Equality after a refresh means the device's entry changes nothing, so the recorded one stands
  // in for it. `recorded` is null for entries beyond the recorded list, which keep the device's
  // value.
  if (recorded && refreshed(*recorded, device, element) == *recorded) return *recorded;
  return device;
}

const sdk::Value& attrOf(const sdk::Value& object, const std::string& name) {
  static const sdk::Value kNull;
  if (object.isNull() || !object.isKnown() || object.type().kind() != sdk::Type::Kind::Object) {
    return kNull;
  }
  return object.attr(name);
}

int64_t intOf(const sdk::Value& v) {
  // Unset, unknown and non-number values all become 0, so the record field is left empty.
  if (v.isNull() || !v.isKnown() || v.type().kind() != sdk::Type::Kind::Number) return 0;
  return v.asNumber().isInt64() ? v.asNumber().int64() : 0;
}

std::string stringOf(const sdk::Value& v) {
  if (v.isNull() || !v.isKnown() || v.type().kind() != sdk::Type::Kind::String) return "";
  return v.asString();
}

sdk::Value intValue(const nlohmann::json& v) {
  // nlohmann counts unsigned numbers as integers too, so they are excluded here and range-checked
  // below: 9223372036854775808 is one above INT64_MAX and becomes null instead of wrapping
  // negative.
  if (v.is_number_integer() && !v.is_number_unsigned()) return sdk::Value::Int(v.get<int64_t>());
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
    return sdk::Value::Int(static_cast<int64_t>(v.get<uint64_t>()));
  }
  return sdk::Value::Null(sdk::Type::Number());
}

sdk::Value stringValue(const nlohmann::json& v) {
  if (v.is_string()) return sdk::Value::String(v.get<std::string>());
  return sdk::Value::Null(sdk::Type::String());
}

sdk::Value::Elements nullAttributes(const sdk::Type& type) {
  sdk::Value::Elements values;
  values.reserve(type.attributes().size());
  // The order must stay that of the type, since attributesOf overwrites these slots by
  // attributeIndex.
  for (const auto& [name, t] : type.attributes()) values.push_back(sdk::Value::Null(t));
  return values;
}

}  // namespace detail

}  // namespace ferrox::mapping
