// Import of an existing object: the resource's importer gets the import ID as the identity and
// every attribute null, and fills in what it found. The imported state is an object of the
// resource's type: every attribute present (null where the importer set nothing, blocks as
// empty lists), "id" the identity. An importer that clears the identity found no object: the
// state is null, which Terraform reports as "Cannot import non-existent remote object".
#include "sdk/Import.h"

#include "sdk/Callbacks.h"

namespace sdk {
namespace {

// The resource's object with every attribute null, blocks empty, and "id" = `id`.
Value emptyObject(const ResourceEntry& r, const std::string& id) {
  Value::Attributes attrs;
  for (const auto& [name, s] : *r.schema) {
    Type t = TypeOf(s);
    attrs.emplace(name, s.kind == Schema::Kind::List ? Value::Zero(t) : Value::Null(t));
  }
  if (HasImplicitId(*r.schema)) attrs.emplace("id", Value::String(id));
  return Value::Object(r.type, std::move(attrs));
}

}  // namespace

ImportStateResponse importResource(const ResourceEntry& r, const std::string& id,
                                   const Meta* meta) {
  ImportStateResponse out;
  if (!r.def->importState) {
    out.diags = Error("resource " + r.name + " doesn't support import",
                      "The resource type " + r.name +
                          " has no importer: Terraform manages only the objects of this type "
                          "that it created itself, and cannot take over one that already exists.");
    return out;
  }
  if (!meta) {
    out.diags = Error("Provider not configured",
                      "The import operation of " + r.name +
                          " did not run because the provider has not been configured.");
    return out;
  }
  Value empty = emptyObject(r, id);
  ResourceData d(r.schema, empty, empty);
  if (!HasImplicitId(*r.schema)) d.SetId(id);  // the schema's own "id" holds no import ID
  out.diags = runCallback(r.name, "import", r.def->importState, d, *meta);
  if (out.diags.hasError()) return out;
  std::string identity = d.Id();
  Value state =
      identity.empty() ? Value::Null(r.type) : withIdentity(r, WithSetValues(empty, d), identity);
  out.imported.push_back({r.name, encodeDynamic(state), ""});
  return out;
}

}  // namespace sdk
