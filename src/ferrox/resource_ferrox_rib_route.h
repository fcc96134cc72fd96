// The ferrox_rib_route resource type.
#pragma once

#include "sdk/Resource.h"

namespace ferrox {

sdk::Resource resourceRibRoute();

}  // namespace ferrox
