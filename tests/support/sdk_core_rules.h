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

namespace testsupport::corerules {

// Errors core would report; empty when the answer passes.
using Problems = std::vector<std::string>;

// The answer's DynamicValue decoded as core does (msgpack only, as 0.12-0.14 read it).
std::optional<sdk::Value> coreDecode(const sdk::Type& type,
                                     const std::optional<sdk::DynamicValue>& dv,
                                     Problems& problems);

// H5: a plan answer against config and prior (legacy_type_system false).
Problems checkPlan(const sdk::SchemaMap& schema, const sdk::Value& config, const sdk::Value& prior,
                   const sdk::PlanChangeResponse& plan);

// H6: an apply answer against the planned state; `destroy` when planned is null.
Problems checkApply(const sdk::SchemaMap& schema, const sdk::Value& planned,
                    const sdk::ApplyChangeResponse& apply);

enum class Action { NoOp, Create, Update, Replace, Delete };
const char* actionName(Action a);
// The action core derives: prior null -> Create; planned equals prior -> NoOp; a
// requires_replace path that differs -> Replace; else Update.
Action actionOf(const sdk::Value& prior, const sdk::Value& planned,
                const std::vector<sdk::AttributePath>& rr);

// What core proposes from a configuration: the config with the computed "id" taken from the
// prior state when the config leaves it null.
sdk::Value proposedFrom(const sdk::Value& config, const sdk::Value& prior);

// A configuration as core decodes it from a block written as JSON: unset attributes null,
// absent blocks empty lists.
sdk::Value configFrom(const sdk::SchemaMap& schema, const std::string& json);

}  // namespace testsupport::corerules
