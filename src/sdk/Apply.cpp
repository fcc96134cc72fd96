// Applying a planned change: create, update or delete, and the state each outcome leaves.
//   create ok, identity set        -> the planned object with id = identity
//   create/update ok, no identity  -> error "not recorded" (null after a create, the prior
//                                     object after an update)
//   create failed, no identity     -> null + the error (nothing is recorded)
//   create failed, identity set    -> the object + the error (Terraform taints it)
//   update failed                  -> the prior object + the error
//   delete ok                      -> null; delete failed -> the prior object + the error
//   identity differs from a known planned id -> the object under the identity + an error
// Values the callback Set go in only where the planned value is unknown: a planned known value
// always wins, since Terraform refuses an apply whose result differs from its plan.
#include "sdk/Apply.h"

#include "sdk/Callbacks.h"

namespace sdk {
namespace {

// A copy with every unknown value made null (a state must be wholly known).
Value withoutUnknowns(const Value& v) {
  if (!v.isKnown()) return Value::Null(v.type());
  if (v.isNull()) return v;
  switch (v.type().kind()) {
    case Type::Kind::List:
    case Type::Kind::Set: {
      Value::Elements elements;
      for (const auto& e : v.elements()) elements.push_back(withoutUnknowns(e));
      return Value::Collection(v.type(), std::move(elements));
    }
    case Type::Kind::Object: {
      Value::Elements values;
      for (const auto& [name, a] : v.attributes()) values.push_back(withoutUnknowns(a));
      return Value::ObjectInTypeOrder(v.type(), std::move(values));
    }
    case Type::Kind::Map: {
      Value out = v;
      for (const auto& [name, a] : v.attributes()) out = out.withAttr(name, withoutUnknowns(a));
      return out;
    }
    default:
      return v;
  }
}

// `planned` with the values the callback Set in place of planned unknown values.
Value withSetUnknowns(const Value& planned, const ResourceData& d) {
  Value out = planned;
  for (const auto& [name, v] : d.SetValues()) {
    if (!planned.attr(name).isKnown()) out = out.withAttr(name, v);
  }
  return out;
}

Diagnostics notConfigured(const ResourceEntry& r, const char* operation) {
  return Error("Provider not configured",
               std::string("The ") + operation + " operation of " + r.name +
                   " did not run because the provider has not been configured.");
}

// Runs the create or update callback, or says why it cannot run.
Diagnostics runWrite(const ResourceEntry& r, const char* operation, const CrudFunc& callback,
                     ResourceData& d, const Meta* meta) {
  if (!meta) return notConfigured(r, operation);
  if (!callback) {
    return Error("Operation not supported",
                 "The resource type " + r.name + " does not support " + operation + ".");
  }
  return runCallback(r.name, operation, callback, d, *meta);
}

// The state a create or update that succeeded leaves: the planned object under the identity,
// or an error when the identity is empty (`nothing` is recorded instead), differs from a known
// planned id, or values are still unknown.
void settleWrite(const ResourceEntry& r, const char* operation, const Value& planned,
                 const ResourceData& d, const Value& nothing, ApplyChangeResponse& out) {
  std::string identity = d.Id();
  if (identity.empty()) {
    out.diags.error(
        std::string("The ") + r.name + " was not recorded",
        std::string("The ") + operation + " operation of " + r.name +
            " reported success but left no identity, so the object was not recorded in the "
            "state. It may not exist on the remote system, or it may exist there unmanaged.");
    out.newState = encodeDynamic(nothing);
    return;
  }
  Value newState = withIdentity(r, withSetUnknowns(planned, d), identity);
  if (HasImplicitId(*r.schema)) {
    const Value& plannedIdValue = planned.attr("id");
    if (plannedIdValue.isKnown() && !plannedIdValue.isNull() &&
        plannedIdValue.type().kind() == Type::Kind::String &&
        plannedIdValue.asString() != identity) {
      out.diags.error("Unexpected identity after " + std::string(operation),
                      "The " + std::string(operation) + " operation of " + r.name +
                          " was planned with the identity \"" + plannedIdValue.asString() +
                          "\" but left the identity \"" + identity +
                          "\". The object is recorded under \"" + identity + "\".",
                      {{PathStep::Kind::Attribute, "id", 0}});
    }
  }
  if (!newState.isWhollyKnown()) {
    out.diags.error("Unknown values after " + std::string(operation),
                    "The " + std::string(operation) + " operation of " + r.name +
                        " left values that are still unknown; they are recorded as null.");
    newState = withoutUnknowns(newState);
  }
  out.newState = encodeDynamic(newState);
}

ApplyChangeResponse applyCreate(const ResourceEntry& r, const Value& planned,
                                const std::string& plannedPrivate, const Meta* meta) {
  ApplyChangeResponse out;
  out.privateData = plannedPrivate;
  Value none = Value::Null(r.type);
  ResourceData d(r.schema, planned, none);
  out.diags = runWrite(r, "create", r.def->create, d, meta);
  if (out.diags.hasError()) {
    // An object that got an identity exists: recorded (Terraform taints it).
    std::string identity = d.Id();
    out.newState = encodeDynamic(
        identity.empty() ? none
                         : withoutUnknowns(withIdentity(r, withSetUnknowns(planned, d), identity)));
    return out;
  }
  settleWrite(r, "create", planned, d, none, out);
  return out;
}

ApplyChangeResponse applyUpdate(const ResourceEntry& r, const Value& prior, const Value& planned,
                                const std::string& plannedPrivate, const Meta* meta) {
  ApplyChangeResponse out;
  out.privateData = plannedPrivate;
  ResourceData d(r.schema, planned, prior);
  out.diags = runWrite(r, "update", r.def->update, d, meta);
  if (out.diags.hasError()) {
    out.newState = encodeDynamic(prior);
    return out;
  }
  settleWrite(r, "update", planned, d, prior, out);
  return out;
}

ApplyChangeResponse applyDelete(const ResourceEntry& r, const Value& prior,
                                const std::string& plannedPrivate, const Meta* meta) {
  ApplyChangeResponse out;
  out.privateData = plannedPrivate;
  out.newState = encodeDynamic(Value::Null(r.type));
  if (prior.isNull() || storedId(prior).empty()) return out;  // nothing was ever recorded
  if (!meta) {
    out.diags = notConfigured(r, "delete");
  } else if (r.def->destroy) {
    ResourceData d(r.schema, prior, prior);
    out.diags = runCallback(r.name, "delete", r.def->destroy, d, *meta);
  }
  if (out.diags.hasError()) {
    out.newState = encodeDynamic(prior);  // the object stays
  } else {
    out.privateData.clear();
  }
  return out;
}

}  // namespace

ApplyChangeResponse applyChange(const ResourceEntry& r, const Value& prior, const Value& planned,
                                const std::string& plannedPrivate, const Meta* meta) {
  if (planned.isNull()) return applyDelete(r, prior, plannedPrivate, meta);
  if (prior.isNull() || storedId(prior).empty()) {
    return applyCreate(r, planned, plannedPrivate, meta);
  }
  return applyUpdate(r, prior, planned, plannedPrivate, meta);
}

}  // namespace sdk
