// The ferrox_service_group resource type.
#pragma once

#include "sdk/Resource.h"

namespace ferrox {

sdk::Resource resourceServiceGroup();

}  // namespace ferrox
