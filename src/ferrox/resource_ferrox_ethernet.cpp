#include "ferrox/resource_ferrox_ethernet.h"

namespace ferrox {

// Placeholder: the schema and operations land with the resource's own work.
sdk::Resource resourceEthernet() { return sdk::Resource{}; }

}  // namespace ferrox
