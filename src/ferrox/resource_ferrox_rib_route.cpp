#include "ferrox/resource_ferrox_rib_route.h"

namespace ferrox {

// Placeholder: the schema and operations land with the resource's own work.
sdk::Resource resourceRibRoute() { return sdk::Resource{}; }

}  // namespace ferrox
