// ImportResourceState's rule: the resource's importer on an import ID (the rules atop
// Import.cpp). `meta` is null while the provider is not configured. Stateless; callable from
// any thread.
#pragma once

#include <string>

#include "sdk/Entry.h"
#include "sdk/Protocol.h"

namespace sdk {

ImportStateResponse importResource(const ResourceEntry& r, const std::string& id, const Meta* meta);

}  // namespace sdk
