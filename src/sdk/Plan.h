// PlanResourceChange's rule: a strict plan (planned = proposed with only "id" changed).
// Stateless; callable from any thread.
#pragma once

#include <string>

#include "sdk/Entry.h"
#include "sdk/Protocol.h"

namespace sdk {

PlanChangeResponse planChange(const ResourceEntry& r, const Value& prior, const Value& proposed,
                              const std::string& priorPrivate);

}  // namespace sdk
