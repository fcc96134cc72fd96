// Conversion of schema maps into the protocol's schema form.
#include "sdk/ProtoSchema.h"

namespace sdk {
namespace {

bool isBlock(const Schema& s) {
  return s.kind == Schema::Kind::List && s.elem && !(s.computed && !s.optional && !s.required);
}

SchemaAttribute attributeOf(const std::string& name, const Schema& s) {
  SchemaAttribute a;
  a.name = name;
  a.typeJson = TypeOf(s).json();
  a.description = s.description;
  a.sensitive = s.sensitive;
  a.computed = s.computed;
  // A required setting with an environment default is optional while the variable gives a
  // value, so that Terraform accepts the configuration without it.
  a.required = s.required && !EnvDefaultValue(s);
  a.optional = !a.required && (s.optional || s.required);
  if (!a.required && !a.optional && !a.computed) a.optional = true;
  return a;
}

SchemaBlock blockOf(const SchemaMap& schema);

NestedBlock nestedOf(const std::string& name, const Schema& s) {
  NestedBlock b;
  b.typeName = name;
  auto block = std::make_shared<SchemaBlock>(blockOf(*s.elem));
  block->description = s.description;
  b.block = std::move(block);
  b.nesting = NestedBlock::Nesting::List;  // stays LIST even with MaxItems 1
  b.minItems = s.minItems;
  if (s.required && b.minItems == 0) b.minItems = 1;  // how the protocol says "required"
  if (!s.required && b.minItems > 0) b.minItems = 0;  // the SDK still checks MinItems itself
  b.maxItems = s.maxItems;
  return b;
}

SchemaBlock blockOf(const SchemaMap& schema) {
  SchemaBlock block;
  for (const auto& [name, s] : schema) {  // the map keeps names sorted
    if (isBlock(s)) {
      block.blockTypes.push_back(nestedOf(name, s));
    } else {
      block.attributes.push_back(attributeOf(name, s));
    }
  }
  return block;
}

}  // namespace

ProtoSchema toProtoSchema(const SchemaMap& schema, SchemaFor what, int64_t version) {
  ProtoSchema out;
  out.version = version;
  out.block = blockOf(schema);
  if (what == SchemaFor::Resource && HasImplicitId(schema)) {
    SchemaAttribute id;
    id.name = "id";
    id.typeJson = Type::String().json();
    id.optional = true;
    id.computed = true;
    auto& attrs = out.block.attributes;
    auto at = attrs.begin();
    while (at != attrs.end() && at->name < "id") ++at;
    attrs.insert(at, std::move(id));
  }
  return out;
}

}  // namespace sdk
