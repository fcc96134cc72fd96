// The SDK's own checks of a configuration (values may be unknown: skipped): required
// attributes and blocks, whole numbers for integers, min/max items at every depth, no value
// for a computed-only attribute. Stateless; callable from any thread.
#pragma once

#include "sdk/Diagnostics.h"
#include "sdk/Schema.h"

namespace sdk {

Diagnostics validateBlock(const SchemaMap& schema, const Value& config);

}  // namespace sdk
