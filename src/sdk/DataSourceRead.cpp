// Reading a data source: its Read gets the configuration and Sets what it found; the answer is
// the configuration with those values put in and "id" = the identity (null when none was set).
// A Read error answers no state.
#include "sdk/DataSourceRead.h"

#include "sdk/Callbacks.h"

namespace sdk {

ReadDataSourceResponse readDataSource(const DataSourceEntry& ds, const Value& config,
                                      const Meta* meta) {
  ReadDataSourceResponse out;
  if (config.isNull() || !config.isWhollyKnown()) {
    out.diags.error("Invalid data source configuration",
                    "The configuration of the data source " + ds.name +
                        " is null or not yet known, so it cannot be read.");
    return out;
  }
  if (!meta) {
    out.diags.error("Provider not configured",
                    "The read operation of the data source " + ds.name +
                        " did not run because the provider has not been configured.");
    return out;
  }
  if (!ds.def->read) {
    out.diags.error("Operation not supported",
                    "The data source " + ds.name + " does not support read.");
    return out;
  }
  ResourceData d(ds.schema, config, Value::Null(ds.type));
  out.diags = runCallback(ds.name, "read", ds.def->read, d, *meta);
  if (out.diags.hasError()) return out;
  Value state = WithSetValues(config, d);
  if (HasImplicitId(*ds.schema)) {
    std::string identity = d.Id();
    state = state.withAttr(
        "id", identity.empty() ? Value::Null(Type::String()) : Value::String(identity));
  }
  out.state = encodeDynamic(state);
  return out;
}

}  // namespace sdk
