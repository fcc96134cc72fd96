// The ferrox_virtual_server resource type.
#pragma once

#include "sdk/Resource.h"

namespace ferrox {

sdk::Resource resourceVirtualServer();

}  // namespace ferrox
