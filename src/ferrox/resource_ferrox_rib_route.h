// The ferrox_rib_route resource type: a static IPv4 route with its next hops, named on the
// device by its destination and mask ("10.1.1.0+/24").
// The functions keep no state; operations of different resources may run at once.
#pragma once

#include "client/RibRoute.h"
#include "sdk/DataSource.h"
#include "sdk/Diagnostics.h"
#include "sdk/Resource.h"
#include "sdk/ResourceData.h"

namespace ferrox {

sdk::Resource resourceRibRoute();
// The ferrox_rib_route data source: one route looked up by its destination and mask.
sdk::DataSource dataSourceRibRoute();

// The route document of the resource's data; its `Instance` holds the identity.
client::Rib dataToRibRoute(const sdk::ResourceData& d);

sdk::Diagnostics resourceRibRouteCreate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceRibRouteRead(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceRibRouteUpdate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceRibRouteDelete(sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace ferrox
