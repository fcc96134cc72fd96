// The argument reference of a schema as Markdown: every attribute and block, nesting shown.
#pragma once

#include <string>

#include "sdk/Schema.h"

namespace docsgen {

// "## Argument Reference" for a resource or the provider, with one "### Nested schema for"
// section per block at any depth.
std::string argumentReference(const sdk::SchemaMap& schema, bool isResource);

}  // namespace docsgen
