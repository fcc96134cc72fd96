// The ferrox_ethernet resource type: addresses and link settings of the device's Ethernet
// interfaces, one PUT per interface. The device has no object to delete, so the resource is
// recorded under the identity of its interface numbers ("1,2"), Update sends every interface
// again and Delete only forgets the resource. Read GETs each interface and refreshes the state
// from the answers (ferrox/refresh.h); with refresh_from_device off, or when the device has no
// usable GET for interfaces, it keeps the state as it is. Import reads the interfaces of an ID
// such as "1,2".
// Stateless; operations may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "sdk/Resource.h"

namespace client {
struct Ethernet;  // client/Ethernet.h
}  // namespace client

namespace ferrox {

sdk::Resource resourceEthernet();

// The validate hook: an ethernet_list element whose interface number (an unset one is 0)
// repeats an earlier element's is an error on that element's ifnum (Terraform shows that line,
// or the block where ifnum is unset), naming the number; a number that is not known yet passes
// (Create and Update check again before sending anything).
sdk::Diagnostics duplicateInterfaces(const sdk::Value& config);

// One document per interface number (the numbers are distinct: duplicateInterfaces).
std::map<int64_t, client::Ethernet> dataToEthernet(const sdk::ResourceData& d);

// The identity of a resource with these interfaces: their numbers in ascending order joined by
// "," ("1,2"), or kNoInterfaces when there are none.
inline constexpr const char* kNoInterfaces = "none";
std::string ethernetIdentity(const std::map<int64_t, client::Ethernet>& ethernets);

// The planned identity from a configuration; nullopt while an interface number is unknown.
std::optional<std::string> ethernetIdentityOf(const sdk::Value& config);

sdk::Diagnostics resourceEthernetCreate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceEthernetRead(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceEthernetUpdate(sdk::ResourceData& d, const sdk::Meta& meta);
sdk::Diagnostics resourceEthernetDelete(sdk::ResourceData& d, const sdk::Meta& meta);

}  // namespace ferrox
