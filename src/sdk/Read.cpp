// Refreshing one object: the resource's Read decides whether it still exists (an empty
// identity: gone); an error keeps the stored state. The new state is the stored one with the
// values Read Set put in; a Read that sets nothing leaves every attribute exactly as stored.
#include "sdk/Read.h"

#include "sdk/Callbacks.h"

namespace sdk {

ReadResourceResponse readResource(const ResourceEntry& r, const Value& current,
                                  const std::string& privateData, const Meta* meta) {
  ReadResourceResponse out;
  out.privateData = privateData;
  if (current.isNull() || storedId(current).empty()) {
    out.newState = encodeDynamic(Value::Null(r.type));
    return out;
  }
  if (!r.def->read) {
    out.newState = encodeDynamic(current);
    return out;
  }
  if (!meta) {
    out.diags.error("Provider not configured",
                    "The read operation of " + r.name +
                        " did not run because the provider has not been configured.");
    out.newState = encodeDynamic(current);
    return out;
  }
  ResourceData d(r.schema, current, current);
  out.diags = runCallback(r.name, "read", r.def->read, d, *meta);
  if (out.diags.hasError()) {
    out.newState = encodeDynamic(current);  // the stored state stays
    return out;
  }
  std::string identity = d.Id();
  out.newState =
      encodeDynamic(identity.empty() ? Value::Null(r.type)
                                     : withIdentity(r, WithSetValues(current, d), identity));
  return out;
}

ReadResourceResponse readDeferred(const ResourceEntry& r, const Value& current,
                                  const std::string& privateData) {
  ReadResourceResponse out;
  out.privateData = privateData;
  std::string id = storedId(current);
  if (current.isNull() || id.empty()) {
    out.newState = encodeDynamic(Value::Null(r.type));
    return out;
  }
  out.newState = encodeDynamic(current);
  out.diags.warning("Refresh skipped",
                    "The provider configuration depends on values that are known only after "
                    "apply, so " +
                        r.name + " \"" + id +
                        "\" was not read from the remote system; the plan uses its stored state.");
  return out;
}

}  // namespace sdk
