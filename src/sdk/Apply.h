// ApplyResourceChange's rules: create, update or delete, and the state each outcome leaves
// (the table atop Apply.cpp). `meta` is null while the provider is not configured.
// Stateless; callable from any thread.
#pragma once

#include <string>

#include "sdk/Entry.h"
#include "sdk/Protocol.h"

namespace sdk {

ApplyChangeResponse applyChange(const ResourceEntry& r, const Value& prior, const Value& planned,
                                const std::string& plannedPrivate, const Meta* meta);

}  // namespace sdk
