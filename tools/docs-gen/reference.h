// The argument reference of a schema as Markdown: every attribute and block, nesting shown.
#pragma once

#include <set>
#include <string>

#include "sdk/Schema.h"

namespace docsgen {

// "## Argument Reference" for a resource or the provider, with one "### Nested schema for"
// section per block at any depth.
// `replacing` names the top-level attributes whose change replaces the object.
std::string argumentReference(const sdk::SchemaMap& schema, bool isResource,
                              const std::set<std::string>& replacing = {});

// The reference of a data source: its lookup arguments (the required attributes), then every
// result as read-only (blocks as lists of objects), with the nested schemas.
std::string dataSourceReference(const sdk::SchemaMap& schema);

}  // namespace docsgen
