/*
 * Derives a lookup schema from a resource's schema, so that the two share attribute names and
 * types.
 */
#include "sdk/DataSource.h"

#include <algorithm>

namespace sdk {

SchemaMap DataSourceSchema(const SchemaMap& resourceSchema,
                           std::vector<std::string> lookupAttributes) {
  SchemaMap out;
  for (const auto& [name, s] : resourceSchema) {
    // Works on a copy, leaving the resource's schema untouched; only top-level flags are
    // rewritten, nested ones are carried over.
    Schema d = s;
    d.envDefault.clear();
    d.minItems = 0;
    d.maxItems = 0;
    bool lookup =
        std::find(lookupAttributes.begin(), lookupAttributes.end(), name) != lookupAttributes.end();
    if (lookup) {
      d.required = true;
      d.optional = false;
      d.computed = false;
    } else {
      d.required = false;
      d.optional = false;
      d.computed = true;
    }
    out.emplace(name, std::move(d));
  }
  return out;
}

}  // namespace sdk
