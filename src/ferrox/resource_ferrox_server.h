// The ferrox_server resource type.
#pragma once

#include "sdk/Resource.h"

namespace ferrox {

sdk::Resource resourceServer();

}  // namespace ferrox
