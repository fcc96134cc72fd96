// A data source, declared the way provider authors know it: a schema and a Read callback.
// Read gets the configuration (the lookup attributes) and fills the computed attributes with
// Set and the identity with SetId; the SDK answers the configuration with those values put in
// (attributes left unset keep their configured or null value; "id" is the identity, null when
// none was set). An error diagnostic of Read is the answer's error, without a state.
#pragma once

#include <string>
#include <vector>

#include "sdk/Resource.h"
#include "sdk/Schema.h"

namespace sdk {

struct DataSource {
  SchemaMap schema;
  CrudFunc read;
};

// The schema of a data source that looks up one object of a resource type: the lookup
// attributes required, every other attribute computed, and every block a computed attribute
// of list-of-object type (protocol 5 has no computed blocks). Lookup names the resource schema
// lacks are left out.
SchemaMap DataSourceSchema(const SchemaMap& resourceSchema,
                           std::vector<std::string> lookupAttributes);

}  // namespace sdk
