// The ferrox_virtual_server resource type: its schema, the document builder dataToVs and the
// four operations. The identity is the virtual server's name; a changed name replaces it.
// The operations keep their state in locals and only read the client value, so operations on
// different resources may run at once.
#pragma once

#include "client/VirtualServer.h"
#include "sdk/DataSource.h"
#include "sdk/Resource.h"

namespace ferrox {

sdk::Resource resourceVirtualServer();
// The data source of the same name: one object looked up by its name.
sdk::DataSource dataSourceVirtualServer();

// The virtual-server document of the resource's data: every attribute that has a key in the
// document, at every level; the optional blocks only when configured.
client::VirtalServerInstanceMain dataToVs(const sdk::ResourceData& d);

sdk::Diagnostics resourceVirtualServerCreate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceVirtualServerRead(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceVirtualServerUpdate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceVirtualServerDelete(sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace ferrox
