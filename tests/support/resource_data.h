// Resource data for in-process tests of a resource's mapping: a configuration written as JSON
// (attribute names as keys, blocks as arrays of objects) becomes the sdk::Value of the
// schema's type (unset attributes null, unset blocks empty lists) and the sdk::ResourceData
// that an operation reads. Pure functions; thread-safe.
#pragma once

#include <nlohmann/json.hpp>

#include "sdk/Resource.h"
#include "sdk/ResourceData.h"
#include "sdk/Value.h"

namespace testsupport {

// The value of `config` as an object of the block type `schema` (sdk::ImpliedType). A key
// the schema does not have, or a value of the wrong kind, fails the current test.
sdk::Value valueOf(const sdk::SchemaMap& schema, const nlohmann::json& config);

// The planned values of a resource with this configuration ("id" null), without a prior state.
sdk::ResourceData resourceData(const sdk::Resource& resource, const nlohmann::json& config);

}  // namespace testsupport
