// What each resource type's attributes are on the device, where their device keys alone do not
// say it: the short list per type that describeSchema (descriptions.h) completes.
#pragma once

#include "ferrox/descriptions.h"

namespace ferrox {

const TypeTexts& virtualServerTexts();
const TypeTexts& serviceGroupTexts();
const TypeTexts& serverTexts();
const TypeTexts& ribRouteTexts();
const TypeTexts& ethernetTexts();

}  // namespace ferrox
