// A provider definition: its settings, its configure callback, its resource types and its
// data sources.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "sdk/DataSource.h"
#include "sdk/Diagnostics.h"
#include "sdk/Resource.h"
#include "sdk/ResourceData.h"
#include "sdk/Schema.h"

namespace sdk {

struct ConfigureResult {
  Meta meta;
  Diagnostics diags;
};

// Called once per configuration with read access to the settings.
using ConfigureFunc = std::function<ConfigureResult(const ResourceData& settings)>;

// Terraform's Stop: operations in flight should end their waits soon (may be empty).
using StopFunc = std::function<void()>;
// After a Stop: the longest an operation in flight may still run (a request it has sent is
// answered within its limits).
using StopGraceFunc = std::function<std::chrono::seconds()>;

struct Provider {
  SchemaMap schema;
  std::map<std::string, Resource> resources;      // by type name
  std::map<std::string, DataSource> dataSources;  // by type name
  ConfigureFunc configure;
  StopFunc stop;
  StopGraceFunc stopGrace;  // empty: operations end at once after a Stop
};

using ProviderFunc = std::function<Provider()>;

}  // namespace sdk
