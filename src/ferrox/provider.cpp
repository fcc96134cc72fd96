#include "ferrox/provider.h"

#include "ferrox/resource_ferrox_ethernet.h"
#include "ferrox/resource_ferrox_rib_route.h"
#include "ferrox/resource_ferrox_server.h"
#include "ferrox/resource_ferrox_service_group.h"
#include "ferrox/resource_ferrox_virtual_server.h"

namespace ferrox {

sdk::Provider Provider() {
  sdk::Provider p;
  p.schema = {
      {"address", sdk::String().Required().Description("Domain name/IP of the FERROX").EnvDefault("FERROX_HOST")},
      {"username", sdk::String().Required().Description("Username with API access to the FERROX").EnvDefault("FERROX_USER")},
      {"password", sdk::String().Required().Description("The user's password").EnvDefault("FERROX_PASSWORD")},
  };
  p.resources["ferrox_virtual_server"] = resourceVirtualServer();
  p.resources["ferrox_service_group"] = resourceServiceGroup();
  p.resources["ferrox_server"] = resourceServer();
  p.resources["ferrox_ethernet"] = resourceEthernet();
  p.resources["ferrox_rib_route"] = resourceRibRoute();
  p.configure = providerConfigure;
  return p;
}

// Placeholder until the login lands: records nothing and succeeds.
sdk::ConfigureResult providerConfigure(const sdk::ResourceData&) { return {}; }

}  // namespace ferrox
