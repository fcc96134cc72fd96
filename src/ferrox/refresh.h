// What a resource's recorded attributes become when the device's document is read (refresh,
// import, data sources). `device` is the document mapped into attribute values
// (mapping::attributesOf): null where the document lacks the key.
//
// The rules of a refresh, chosen so that a device that fills in its own defaults or omits keys
// never causes a perpetual difference:
//  - an attribute recorded as null, zero or empty stays so (it was never sent, so what the
//    device holds there is its default, not drift); this holds for an empty list of blocks too;
//  - an attribute recorded with a value takes the device's value when the document carries the
//    key, and keeps the recorded value when it does not;
//  - a list of blocks follows the device's entries by position: entries the device no longer
//    has are dropped, entries in both are refreshed by these rules, and entries the device has
//    beyond the recorded ones are added with every field the document carries.
// Pure functions; thread-safe.
#pragma once

#include "sdk/ResourceData.h"
#include "sdk/Schema.h"
#include "sdk/Value.h"

namespace ferrox {

// The refreshed object of `schema`'s type (recorded and device are objects of that type).
sdk::Value refreshed(const sdk::Value& recorded, const sdk::Value& device,
                     const sdk::SchemaMap& schema);

// `device` as a state value: every block that the document lacks (null) is the empty list, at
// every level, so that the value is a valid object of the schema for Terraform.
sdk::Value asState(const sdk::Value& device, const sdk::SchemaMap& schema);

// Sets every top-level attribute of `d`'s new state to `value`'s (an object of the schema).
void setAttributes(sdk::ResourceData& d, const sdk::Value& value);

}  // namespace ferrox
