// Conversion between protocol 5 messages and the SDK's plain values: dynamic values,
// diagnostics, attribute paths and schemas. No Terraform semantics live here: bytes are handed
// over as they are. Pure functions; safe from any thread.
#pragma once

#include <optional>

#include "sdk/Diagnostics.h"
#include "sdk/Server.h"
#include "tfplugin5.pb.h"

namespace tfplugin {

// A request's value, viewed in the request (no copy of its bytes).
sdk::DynamicValueView FromProto(const tfplugin5::DynamicValue& v);
// The same for a value of a request that the caller owns and reads no more: its bytes are
// freed as soon as the SDK has decoded them.
sdk::DynamicValueView GivenFromProto(tfplugin5::DynamicValue* v);

// An answer's value, moved into the message. A missing or empty value becomes the msgpack null
// (0xc0): hosts before 0.15 fail on empty bytes.
void ToProto(std::optional<sdk::DynamicValue>&& v, tfplugin5::DynamicValue* out);

void ToProto(const sdk::AttributePath& path, tfplugin5::AttributePath* out);
void ToProto(const sdk::Diagnostic& d, tfplugin5::Diagnostic* out);

template <typename Repeated>
void AddDiagnostics(const sdk::Diagnostics& diags, Repeated* out) {
  for (const auto& d : diags.items()) ToProto(d, out->Add());
}

void ToProto(const sdk::SchemaBlock& block, tfplugin5::Schema_Block* out);
void ToProto(const sdk::ProtoSchema& schema, tfplugin5::Schema* out);

}  // namespace tfplugin
