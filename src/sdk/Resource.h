// A resource type, declared the way provider authors know it: a schema plus Create, Read,
// Update and Delete callbacks. The SDK does the rest of the protocol for it (validation,
// planning, applying, reading, state upgrade).
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/Diagnostics.h"
#include "sdk/ResourceData.h"
#include "sdk/Schema.h"

namespace sdk {

// The client value that the provider's configure callback produced, handed unchanged to every
// operation.
using Meta = std::any;

using CrudFunc = std::function<Diagnostics(ResourceData& d, const Meta& meta)>;

// Tells the identity from the configuration (or planned values); nullopt while a value it
// needs is still unknown.
using IdentityFunc = std::function<std::optional<std::string>(const Value& config)>;

// Extra validation of a configuration (values may be unknown; skip those). Runs before
// Configure.
using ValidateFunc = std::function<Diagnostics(const Value& config)>;

struct Resource {
  SchemaMap schema;
  CrudFunc create;
  CrudFunc read;
  CrudFunc update;
  CrudFunc destroy;
  IdentityFunc identity;                     // the planned "id"; none: unknown on create
  std::vector<std::string> replaceOnChange;  // top-level attributes whose change replaces
  ValidateFunc validate;
  // ImportResourceState: called with d.Id() = the import ID and every attribute null; fills
  // the attributes with Set and the identity with SetId (SetId("") means no such object). An
  // error diagnostic imports nothing. None: the type refuses import.
  CrudFunc importState;
};

// The identity is the value of one top-level attribute ("" when it is null; nullopt while it is
// unknown). A number reads as its decimal text.
IdentityFunc IdentityFrom(std::string attribute);
// The identity is the values of several top-level attributes joined by `separator`
// (IdentityJoin({"ip_dest_addr", "ip_mask"}, "+/")); nullopt while any of them is unknown.
IdentityFunc IdentityJoin(std::vector<std::string> attributes, std::string separator);

}  // namespace sdk
