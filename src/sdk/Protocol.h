// The answers of plugin protocol 5's provider requests in the SDK's plain values: what the
// server hands back and what the rules of each request (validation, planning, applying,
// reading, import, data sources, state upgrade) produce. No transport and no behaviour.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/AttributePath.h"
#include "sdk/Codec.h"
#include "sdk/Diagnostics.h"
#include "sdk/ProtoSchema.h"

namespace sdk {

struct GetSchemaResponse {
  ProtoSchema provider;
  ProtoSchema providerMeta;
  std::map<std::string, ProtoSchema> resources;
  std::map<std::string, ProtoSchema> dataSources;
  Diagnostics diags;
};
struct PrepareConfigResponse {
  std::optional<DynamicValue> prepared;
  Diagnostics diags;
};
struct UpgradeStateResponse {
  std::optional<DynamicValue> upgraded;
  Diagnostics diags;
};
struct ReadResourceResponse {
  std::optional<DynamicValue> newState;
  std::string privateData;
  Diagnostics diags;
};
struct PlanChangeResponse {
  std::optional<DynamicValue> planned;
  std::vector<AttributePath> requiresReplace;
  std::string plannedPrivate;
  Diagnostics diags;
  bool legacyTypeSystem = false;
};
struct ApplyChangeResponse {
  std::optional<DynamicValue> newState;
  std::string privateData;
  Diagnostics diags;
  bool legacyTypeSystem = false;
};

struct ImportedResource {
  std::string typeName;
  std::optional<DynamicValue> state;  // null: no such object
  std::string privateData;
};
struct ImportStateResponse {
  std::vector<ImportedResource> imported;
  Diagnostics diags;
};
struct ReadDataSourceResponse {
  std::optional<DynamicValue> state;
  Diagnostics diags;
};

}  // namespace sdk
