// The ferrox_service_group resource type: its schema (one attribute per key of the
// service-group document, at every level), dataToSg and the four operations. Operations of
// different resources may run at once; each works on its own data and record.
#pragma once

#include "client/ServiceGroup.h"
#include "sdk/DataSource.h"
#include "sdk/Diagnostics.h"
#include "sdk/Resource.h"
#include "sdk/ResourceData.h"

namespace ferrox {

sdk::Resource resourceServiceGroup();
// The ferrox_service_group data source: one service group looked up by its name.
sdk::DataSource dataSourceServiceGroup();

// The service-group document of the resource's data; reads attributes only.
client::ServiceGroup dataToSg(const sdk::ResourceData& d);

sdk::Diagnostics resourceServiceGroupCreate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceServiceGroupRead(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceServiceGroupUpdate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceServiceGroupDelete(sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace ferrox
