// Terraform core's checks on plan and apply answers, written down for in-process tests of the
// SDK: the type check, the plan validity rules (planned vs config and prior, nested LIST
// blocks), the apply compatibility rules (planned known values kept exactly, null differs from
// "" and []), and the action core derives from a plan. Stateless helpers; not thread-safe
// only in the sense that they report into the test that calls them.
#pragma once

#include <string>
#include <vector>

#include "sdk/Codec.h"
#include "sdk/Schema.h"
#include "sdk/Server.h"

namespace sdk::testing {

// Errors core would report; empty when the answer passes.
using Problems = std::vector<std::string>;

// The answer's DynamicValue decoded as core does (msgpack only, as 0.12-0.14 read it).
std::optional<Value> coreDecode(const Type& type, const std::optional<DynamicValue>& dv,
                                Problems& problems);

// H5: a plan answer against config and prior (legacy_type_system false).
Problems checkPlan(const SchemaMap& schema, const Value& config, const Value& prior,
                   const PlanChangeResponse& plan);

// H6: an apply answer against the planned state; `destroy` when planned is null.
Problems checkApply(const SchemaMap& schema, const Value& planned,
                    const ApplyChangeResponse& apply);

enum class Action { NoOp, Create, Update, Replace, Delete };
const char* actionName(Action a);
// The action core derives: prior null -> Create; planned equals prior -> NoOp; a
// requires_replace path that differs -> Replace; else Update.
Action actionOf(const Value& prior, const Value& planned, const std::vector<AttributePath>& rr);

// What core proposes from a configuration: the config with the computed "id" taken from the
// prior state when the config leaves it null.
Value proposedFrom(const Value& config, const Value& prior);

// A configuration as core decodes it from a block written as JSON: unset attributes null,
// absent blocks empty lists.
Value configFrom(const SchemaMap& schema, const std::string& json);

}  // namespace sdk::testing
