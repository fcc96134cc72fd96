// The ferrox_server resource type: a real server (a back-end host with its ports, alternates
// and counters) declared in a configuration, and the mapping of its attributes to the
// device's server document.
// Stateless: the operations share nothing but the read-only client value and the logs.
#pragma once

#include "client/Server.h"
#include "sdk/DataSource.h"
#include "sdk/Resource.h"
#include "sdk/ResourceData.h"

namespace ferrox {

sdk::Resource resourceServer();
// The data source of the same name: one object looked up by its name.
sdk::DataSource dataSourceServer();

// The whole server document built from the resource's data.
client::Server dataToServer(const sdk::ResourceData& d);

sdk::Diagnostics resourceServerCreate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceServerRead(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceServerUpdate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceServerDelete(sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace ferrox
