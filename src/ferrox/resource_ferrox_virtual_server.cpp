#include "ferrox/resource_ferrox_virtual_server.h"

namespace ferrox {

// Placeholder: the schema and operations land with the resource's own work.
sdk::Resource resourceVirtualServer() { return sdk::Resource{}; }

}  // namespace ferrox
