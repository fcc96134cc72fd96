// Running a resource's callbacks so that nothing they throw crosses into the protocol layer.
#include "sdk/Callbacks.h"

#include "sdk/InternalError.h"

namespace sdk {

Diagnostics runCallback(const std::string& name, const char* operation, const CrudFunc& callback,
                        ResourceData& d, const Meta& meta) {
  return CatchInternal(
      std::string("The ") + operation + " operation of " + name,
      [&] {
        // Problems are collected only after the callback returns, so a callback that reported
        // success still ends in an error if one of its values did not fit.
        Diagnostics diags = callback(d, meta);
        for (const std::string& problem : d.SetProblems()) {
          diags.error("Internal error in the provider",
                      std::string("The ") + operation + " operation of " + name +
                          " set a value that does not fit the schema: " + problem + ".");
        }
        return diags;
      },
      [](Diagnostics fault) { return fault; });
}

Value withIdentity(const ResourceEntry& r, const Value& object, const std::string& identity) {
  // A null object must stay null here, because giving it an id would turn "no object" into a
  // recorded one.
  if (object.isNull() || !object.isKnown() || !HasImplicitId(*r.schema)) return object;
  return object.withAttr("id", Value::String(identity));
}

// The empty result matters to applyChange: with it a planned object is created instead of updated,
// and a delete ends without running the callback.
std::string storedId(const Value& state) {
  if (state.isNull() || !state.isKnown() || state.type().kind() != Type::Kind::Object) return "";
  const Value& id = state.attr("id");
  if (id.isNull() || !id.isKnown() || id.type().kind() != Type::Kind::String) return "";
  return id.asString();
}

}  // namespace sdk
