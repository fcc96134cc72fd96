// A provider for measuring Terraform alone: the ferrox provider's schemas, served by the same
// plugin code, whose resources answer at once. Configure logs in nowhere, a create records the
// planned values with the name as the identity, a read keeps the recorded values, an update and a
// delete succeed without an exchange. Under Terraform it costs what the plugin protocol and the
// SDK cost, and nothing for a device.
#include <string>

#include "ferrox/provider.h"
#include "sdk/Provider.h"
#include "tfplugin/Serve.h"

namespace {

sdk::Diagnostics none(sdk::ResourceData&, const sdk::Meta&) { return {}; }

sdk::Diagnostics named(sdk::ResourceData& d, const sdk::Meta&) {
  std::string name = d.GetString("name");
  d.SetId(name.empty() ? "stub" : name);
  return {};
}

sdk::Provider stub() {
  sdk::Provider p = ferrox::Provider();
  p.configure = [](const sdk::ResourceData&) { return sdk::ConfigureResult{}; };
  for (auto& [name, resource] : p.resources) {
    resource.create = named;
    resource.read = none;
    resource.update = none;
    resource.destroy = none;
  }
  return p;
}

}  // namespace

int main() { return tfplugin::Serve({.ProviderFunc = stub}); }
