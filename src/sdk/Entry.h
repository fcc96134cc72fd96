// A resource type or data source as the server holds it: its definition, its schema (shared
// with every ResourceData of it) and its value type. Built once when the server starts;
// read-only after that, so every request may use it from any thread.
#pragma once

#include <memory>
#include <string>

#include "sdk/DataSource.h"
#include "sdk/Resource.h"
#include "sdk/Schema.h"

namespace sdk {

struct ResourceEntry {
  std::string name;
  const Resource* def = nullptr;
  std::shared_ptr<const SchemaMap> schema;
  Type type;  // ResourceType(*schema)
};

struct DataSourceEntry {
  std::string name;
  const DataSource* def = nullptr;
  std::shared_ptr<const SchemaMap> schema;
  Type type;  // ResourceType(*schema)
};

}  // namespace sdk
