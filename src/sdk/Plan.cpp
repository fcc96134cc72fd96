// Strict plans: the planned state is the proposed new state (the configuration as Terraform
// merged it), changed only in "id", so that it passes Terraform core's plan checks without the
// legacy type system.
#include "sdk/Plan.h"

#include "sdk/Callbacks.h"
#include "sdk/InternalError.h"

namespace sdk {
namespace {

// The planned "id": the identity the resource tells from the configuration when it can;
// otherwise unknown on create (and while the identity depends on unknown values), the prior id
// on update.
Value plannedId(const ResourceEntry& r, const Value& prior, const Value& proposed,
                Diagnostics& diags) {
  if (r.def->identity) {
    std::optional<std::string> identity = CatchInternal(
        "Telling the identity of " + r.name, [&] { return r.def->identity(proposed); },
        [&](Diagnostics fault) {
          diags.add(fault);
          return std::optional<std::string>();
        });
    if (identity && !identity->empty()) return Value::String(*identity);
    return Value::Unknown(Type::String());
  }
  std::string priorId = storedId(prior);
  if (prior.isNull() || priorId.empty()) return Value::Unknown(Type::String());
  return Value::String(priorId);
}

}  // namespace

PlanChangeResponse planChange(const ResourceEntry& r, const Value& prior, const Value& proposed,
                              const std::string& priorPrivate) {
  PlanChangeResponse out;
  out.plannedPrivate = priorPrivate;
  if (proposed.isNull()) {  // destroy
    out.planned = encodeDynamic(Value::Null(r.type));
    return out;
  }
  Value planned = proposed;
  if (HasImplicitId(*r.schema)) {
    planned = planned.withAttr("id", plannedId(r, prior, proposed, out.diags));
  }
  if (out.diags.hasError()) return out;
  if (!prior.isNull()) {
    for (const auto& name : r.def->replaceOnChange) {
      if (!r.schema->count(name)) continue;
      if (!(prior.attr(name) == planned.attr(name))) {  // unknown counts as a change
        out.requiresReplace.push_back({{PathStep::Kind::Attribute, name, 0}});
      }
    }
  }
  out.planned = encodeDynamic(planned);
  return out;
}

}  // namespace sdk
