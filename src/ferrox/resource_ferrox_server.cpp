#include "ferrox/resource_ferrox_server.h"

namespace ferrox {

// Placeholder: the schema and operations land with the resource's own work.
sdk::Resource resourceServer() { return sdk::Resource{}; }

}  // namespace ferrox
