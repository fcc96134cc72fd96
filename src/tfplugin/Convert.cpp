/*
 * Translates between protobuf messages and the SDK's plain structs. Request values come in as
 * views over the message's own strings, so the message must outlive the view; answers are copied
 * field by field, except dynamic values, whose bytes are moved. The diagnostic overload hands its
 * path to the path overload, and the schema overload hands its root block to the block overload,
 * which recurses.
 */
#include "tfplugin/Convert.h"

#include "util/devicetext.h"

namespace tfplugin {

sdk::DynamicValueView FromProto(const tfplugin5::DynamicValue& v) {
  return sdk::DynamicValueView(v.msgpack(), v.json());
}

sdk::DynamicValueView GivenFromProto(tfplugin5::DynamicValue* v) {
  return sdk::DynamicValueView::Given(v->mutable_msgpack(), v->mutable_json());
}

// msgpack wins when both forms are filled, and json is used only when msgpack is empty. One of the
// two fields is set on every path.
void ToProto(std::optional<sdk::DynamicValue>&& v, tfplugin5::DynamicValue* out) {
  if (v && !v->msgpack.empty()) {
    out->set_msgpack(std::move(v->msgpack));
  } else if (v && !v->json.empty()) {
    out->set_json(std::move(v->json));
  } else {
    out->set_msgpack(std::string(1, '\xc0'));
  }
}

// The path a[0] becomes two steps in the same order: attribute_name "a", then element_key_int 0. A
// map key goes out as element_key_string, although the SDK keeps it in the same name field as an
// attribute.
void ToProto(const sdk::AttributePath& path, tfplugin5::AttributePath* out) {
  for (const auto& step : path) {
    auto* s = out->add_steps();
    switch (step.kind) {
      case sdk::PathStep::Kind::Attribute:
        s->set_attribute_name(step.name);
        break;
      case sdk::PathStep::Kind::Index:
        s->set_element_key_int(step.index);
        break;
      case sdk::PathStep::Kind::Key:
        s->set_element_key_string(step.name);
        break;
    }
  }
}

void ToProto(const sdk::Diagnostic& d, tfplugin5::Diagnostic* out) {
  out->set_severity(d.severity == sdk::Diagnostic::Severity::Error
                        ? tfplugin5::Diagnostic::ERROR
                        : tfplugin5::Diagnostic::WARNING);
  // Terraform refuses a whole answer with invalid UTF-8 in a string field, and prints
  // diagnostics into the user's terminal; a diagnostic may carry anything the device sent.
  out->set_summary(util::withoutControls(d.summary));
  out->set_detail(util::withoutControls(d.detail));
  // An empty path leaves the attribute field unset, which differs on the wire from sending a path
  // without steps.
  if (!d.attribute.empty()) ToProto(d.attribute, out->mutable_attribute());
}

namespace {

tfplugin5::Schema_NestedBlock_NestingMode nestingOf(sdk::NestedBlock::Nesting n) {
  using N = sdk::NestedBlock::Nesting;
  switch (n) {
    case N::Single:
      return tfplugin5::Schema_NestedBlock::SINGLE;
    case N::List:
      return tfplugin5::Schema_NestedBlock::LIST;
    case N::Set:
      return tfplugin5::Schema_NestedBlock::SET;
    case N::Map:
      return tfplugin5::Schema_NestedBlock::MAP;
    case N::Group:
      return tfplugin5::Schema_NestedBlock::GROUP;
    case N::Invalid:
      break;
  }
  // Reached by Invalid and by a value outside the enumerators; the switch has no default label, so
  // a compiler can warn when a new nesting is not handled.
  return tfplugin5::Schema_NestedBlock::INVALID;
}

}  // namespace

void ToProto(const sdk::SchemaBlock& block, tfplugin5::Schema_Block* out) {
  out->set_version(block.version);
  out->set_description(block.description);
  out->set_description_kind(tfplugin5::PLAIN);
  for (const auto& a : block.attributes) {
    auto* pa = out->add_attributes();
    pa->set_name(a.name);
    pa->set_type(a.typeJson);
    pa->set_description(a.description);
    pa->set_required(a.required);
    pa->set_optional(a.optional);
    pa->set_computed(a.computed);
    pa->set_sensitive(a.sensitive);
    pa->set_description_kind(tfplugin5::PLAIN);
  }
  for (const auto& nb : block.blockTypes) {
    auto* pb = out->add_block_types();
    pb->set_type_name(nb.typeName);
    pb->set_nesting(nestingOf(nb.nesting));
    pb->set_min_items(nb.minItems);
    pb->set_max_items(nb.maxItems);
    // Terraform reads the nested block without a check: it is always sent, empty if need be.
    auto* inner = pb->mutable_block();
    // Goes one level deeper per nested block and ends where blockTypes is empty or the block is
    // null.
    if (nb.block) ToProto(*nb.block, inner);
  }
}

void ToProto(const sdk::ProtoSchema& schema, tfplugin5::Schema* out) {
  out->set_version(schema.version);
  ToProto(schema.block, out->mutable_block());
}

}  // namespace tfplugin
