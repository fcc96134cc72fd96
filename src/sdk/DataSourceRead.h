// ReadDataSource's rule: one read of a data source's configuration. `meta` is null while the
// provider is not configured. Stateless; callable from any thread.
#pragma once

#include "sdk/Entry.h"
#include "sdk/Protocol.h"

namespace sdk {

ReadDataSourceResponse readDataSource(const DataSourceEntry& ds, const Value& config,
                                      const Meta* meta);

}  // namespace sdk
