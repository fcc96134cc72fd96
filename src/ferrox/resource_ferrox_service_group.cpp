#include "ferrox/resource_ferrox_service_group.h"

namespace ferrox {

// Placeholder: the schema and operations land with the resource's own work.
sdk::Resource resourceServiceGroup() { return sdk::Resource{}; }

}  // namespace ferrox
