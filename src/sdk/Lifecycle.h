// The SDK's rules between the protocol's values and a resource's callbacks, one function per
// request kind (each in its own file): validation, planning, applying, reading and state
// upgrade. Values come in decoded; answers go out as the server's response structs.
// Stateless functions; they may run concurrently for different requests.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "sdk/Resource.h"
#include "sdk/Server.h"

namespace sdk {

// One resource type as the server holds it: its definition, schema and value type.
struct ResourceEntry {
  std::string name;
  const Resource* def = nullptr;
  std::shared_ptr<const SchemaMap> schema;
  Type type;  // ResourceType(*schema)
};

// One data source as the server holds it.
struct DataSourceEntry {
  std::string name;
  const DataSource* def = nullptr;
  std::shared_ptr<const SchemaMap> schema;
  Type type;  // ResourceType(*schema)
};

// Validate.cpp: the SDK's own checks of a configuration (values may be unknown: skipped):
// required attributes and blocks, whole numbers for integers, min/max items at every depth,
// no value for a computed-only attribute.
Diagnostics validateBlock(const SchemaMap& schema, const Value& config);

// Plan.cpp: a strict plan (planned = proposed with only "id" changed).
PlanChangeResponse planChange(const ResourceEntry& r, const Value& prior, const Value& proposed,
                              const std::string& priorPrivate);

// Apply.cpp: create/update/delete dispatch and the state rules. `meta` is null while the
// provider is not configured.
ApplyChangeResponse applyChange(const ResourceEntry& r, const Value& prior, const Value& planned,
                                const std::string& plannedPrivate, const Meta* meta);

// Read.cpp: refresh of one object.
ReadResourceResponse readResource(const ResourceEntry& r, const Value& current,
                                  const std::string& privateData, const Meta* meta);

// Read.cpp: a refresh while the provider's settings are not known yet (Configure deferred):
// the stored state stays, with a warning.
ReadResourceResponse readDeferred(const ResourceEntry& r, const Value& current,
                                  const std::string& privateData);

// Import.cpp: the resource's importer on an import ID.
ImportStateResponse importResource(const ResourceEntry& r, const std::string& id, const Meta* meta);

// DataSourceRead.cpp: one data-source read of a wholly known configuration.
ReadDataSourceResponse readDataSource(const DataSourceEntry& ds, const Value& config,
                                      const Meta* meta);

// Upgrade.cpp: stored state (JSON, or a legacy flatmap) under the current schema.
UpgradeStateResponse upgradeState(const ResourceEntry& r, const std::string& rawJson,
                                  const std::map<std::string, std::string>& flatmap);

// Callbacks.cpp: runs one of the resource's callbacks; an exception it lets out becomes an
// error diagnostic, and so does every value it Set that did not fit the schema. `operation` is
// "create", "read", "update", "delete" or "import"; `name` the type name.
Diagnostics runCallback(const std::string& name, const char* operation, const CrudFunc& callback,
                        ResourceData& d, const Meta& meta);

// Puts the identity into an object's "id" attribute (when the type has the implicit "id").
Value withIdentity(const ResourceEntry& r, const Value& object, const std::string& identity);

// The "id" attribute of a state as text ("" when it is null, unknown or absent).
std::string storedId(const Value& state);

}  // namespace sdk
