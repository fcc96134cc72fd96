// The provider definition: three settings with environment defaults, the configure callback
// and the five resource types; and the name-matching mapper shared by the resource types.
#pragma once

#include "sdk/Provider.h"

namespace ferrox {

sdk::Provider Provider();

// Logs in to the device with the settings and yields the client value `Ferrox`.
sdk::ConfigureResult providerConfigure(const sdk::ResourceData& d);

}  // namespace ferrox
