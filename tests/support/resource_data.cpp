/*
 * Builds values by walking the schema and looking each name up in the JSON. attributesOf converts
 * entries through attributeValue, which calls valueOf for each block in a list and so returns to
 * attributesOf with the nested schema. A mistake is recorded with ADD_FAILURE and replaced by a
 * null or zero value, so one run can report several.
 */
#include "support/resource_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {
namespace {

sdk::Value attributeValue(const std::string& name, const sdk::Schema& s, const nlohmann::json& v) {
  const sdk::Type type = sdk::TypeOf(s);
  if (v.is_null()) {
    return s.kind == sdk::Schema::Kind::List ? sdk::Value::List(type.element(), {})
                                             : sdk::Value::Null(type);
  }
  switch (s.kind) {
    case sdk::Schema::Kind::String:
      if (v.is_string()) return sdk::Value::String(v.get<std::string>());
      break;
    case sdk::Schema::Kind::Int:
      // Nothing is converted between kinds: 1.0 and "1" both end in the failure below.
      if (v.is_number_integer()) return sdk::Value::Int(v.get<int64_t>());
      break;
    case sdk::Schema::Kind::Bool:
      if (v.is_boolean()) return sdk::Value::Bool(v.get<bool>());
      break;
    case sdk::Schema::Kind::List:
      if (v.is_array()) {
        sdk::Value::Elements elements;
        for (const auto& e : v) elements.push_back(valueOf(*s.elem, e));
        return sdk::Value::List(type.element(), std::move(elements));
      }
      break;
  }
  ADD_FAILURE() << "attribute " << name << " cannot hold " << v.dump();
  return sdk::Value::Null(type);
}

sdk::Value::Attributes attributesOf(const sdk::SchemaMap& schema, const nlohmann::json& config) {
  sdk::Value::Attributes attributes;
  if (!config.is_object()) {
    ADD_FAILURE() << "a block entry must be an object, not " << config.dump();
    return attributes;
  }
  // Unknown keys need their own pass, since the loop over the schema would drop them silently.
  for (const auto& [key, v] : config.items()) {
    if (!schema.contains(key)) ADD_FAILURE() << "the schema has no attribute " << key;
  }
  for (const auto& [name, s] : schema) {
    auto it = config.find(name);
    // A missing key is passed as JSON null, so leaving an attribute out and writing null give the
    // same value.
    attributes.emplace(name, attributeValue(name, s, it == config.end() ? nlohmann::json() : *it));
  }
  return attributes;
}

}  // namespace

sdk::Value valueOf(const sdk::SchemaMap& schema, const nlohmann::json& config) {
  sdk::Value::Attributes attributes = attributesOf(schema, config);
  // The sizes differ when attributesOf rejected a non-object and returned an empty map; the
  // failure is already recorded.
  if (attributes.size() != schema.size()) return sdk::Value::Zero(sdk::ImpliedType(schema));
  return sdk::Value::Object(sdk::ImpliedType(schema), std::move(attributes));
}

sdk::ResourceData resourceData(const sdk::Resource& resource, const nlohmann::json& config) {
  auto schema = std::make_shared<const sdk::SchemaMap>(resource.schema);
  const sdk::Type type = sdk::ResourceType(*schema);
  sdk::Value::Attributes attributes = attributesOf(*schema, config);
  // The schema map has no entry for the implicit id, so it is added before the count is compared
  // with the type's.
  if (sdk::HasImplicitId(*schema)) attributes.emplace("id", sdk::Value::Null(sdk::Type::String()));
  sdk::Value values = attributes.size() == type.attributes().size()
                          ? sdk::Value::Object(type, std::move(attributes))
                          : sdk::Value::Zero(type);
  return sdk::ResourceData(schema, std::move(values), sdk::Value::Null(type));
}

}  // namespace testsupport
