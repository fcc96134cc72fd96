// What every rule does around a provider's callbacks: running one so that nothing it throws
// crosses into the protocol layer, and the identity in a state. Stateless; callable from any
// thread.
#pragma once

#include <string>

#include "sdk/Entry.h"

namespace sdk {

// Runs one callback of a resource type or data source named `name`; an exception it lets out
// becomes an internal-error diagnostic, and so does every value it Set that did not fit the
// schema. `operation` is "create", "read", "update", "delete" or "import".
Diagnostics runCallback(const std::string& name, const char* operation, const CrudFunc& callback,
                        ResourceData& d, const Meta& meta);

// Puts the identity into an object's "id" attribute (when the type has the implicit "id").
Value withIdentity(const ResourceEntry& r, const Value& object, const std::string& identity);

// The "id" attribute of a state as text ("" when it is null, unknown or absent).
std::string storedId(const Value& state);

}  // namespace sdk
