// The provider's resource types as the SDK's server holds them (name, definition, schema and
// value type), and its settings' type, built once for a fuzz target's whole run.
#pragma once

#include <memory>
#include <vector>

#include "ferrox/provider.h"
#include "sdk/Entry.h"
#include "sdk/Plan.h"
#include "sdk/Upgrade.h"
#include "sdk/Validate.h"

namespace fuzzcheck {

struct ProviderSchemas {
  sdk::Provider provider = ferrox::Provider();
  std::vector<sdk::ResourceEntry> resources;  // in the order of their names
  sdk::Type settings = sdk::ImpliedType(provider.schema);

  ProviderSchemas() {
    for (const auto& [name, def] : provider.resources) {
      sdk::ResourceEntry e;
      e.name = name;
      e.def = &def;
      e.schema = std::make_shared<const sdk::SchemaMap>(def.schema);
      e.type = sdk::ResourceType(def.schema);
      resources.push_back(std::move(e));
    }
  }
};

inline const ProviderSchemas& providerSchemas() {
  static const ProviderSchemas* s = new ProviderSchemas();  // kept until the process ends
  return *s;
}

}  // namespace fuzzcheck
