// The ferrox_ethernet resource type.
#pragma once

#include "sdk/Resource.h"

namespace ferrox {

sdk::Resource resourceEthernet();

}  // namespace ferrox
