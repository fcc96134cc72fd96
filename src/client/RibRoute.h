// Static routes of the device's routing information base: the "rib" document (a destination
// and mask with four kinds of next hop) and the four endpoints that fetch, create, replace and
// delete one route at "/devcfg/v3/ip/route/rib/<destination>+/<mask>".
// Records are plain values; the endpoints keep no state and may run on any thread at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/Endpoint.h"
#include "client/wire.h"

namespace client {

// A next hop through a logical interface.
struct IPNexthopLif {
  std::string DescriptionNexthopLif;
  int64_t Lif = 0;
};

template <>
inline constexpr auto wire::fields<IPNexthopLif> =
    wire::table(wire::field("DescriptionNexthopLif", "description-nexthop-lif",
                            &IPNexthopLif::DescriptionNexthopLif),
                wire::field("Lif", "lif", &IPNexthopLif::Lif));

// A next hop given by an IPv4 address.
struct IPNexthopIpv4 {
  std::string DescriptionNexthopIP;
  std::string IPNextHop;
  int64_t DistanceNexthopIP = 0;
};

template <>
inline constexpr auto wire::fields<IPNexthopIpv4> = wire::table(
    wire::field("DescriptionNexthopIP", "description-nexthop-ip",
                &IPNexthopIpv4::DescriptionNexthopIP),
    wire::field("IPNextHop", "ip-next-hop", &IPNexthopIpv4::IPNextHop),
    wire::field("DistanceNexthopIP", "distance-nexthop-ip", &IPNexthopIpv4::DistanceNexthopIP));

// A next hop through a tunnel.
struct IPNexthopTunnel {
  int64_t Tunnel = 0;
  std::string IPNextHopTunnel;
  int64_t DistanceNexthopTunnel = 0;
  std::string DescriptionNexthopTunnel;
};

template <>
inline constexpr auto wire::fields<IPNexthopTunnel> = wire::table(
    wire::field("Tunnel", "tunnel", &IPNexthopTunnel::Tunnel),
    wire::field("IPNextHopTunnel", "ip-next-hop-tunnel", &IPNexthopTunnel::IPNextHopTunnel),
    wire::field("DistanceNexthopTunnel", "distance-nexthop-tunnel",
                &IPNexthopTunnel::DistanceNexthopTunnel),
    wire::field("DescriptionNexthopTunnel", "description-nexthop-tunnel",
                &IPNexthopTunnel::DescriptionNexthopTunnel));

// A next hop in another partition.
struct IPNexthopPartition {
  std::string PartitionName;
  int64_t VridNumInPartition = 0;
  std::string DescriptionNexthopPartition;
  std::string DescriptionPartitionVrid;
};

template <>
inline constexpr auto wire::fields<IPNexthopPartition> =
    wire::table(wire::field("PartitionName", "partition-name", &IPNexthopPartition::PartitionName),
                wire::field("VridNumInPartition", "vrid-num-in-partition",
                            &IPNexthopPartition::VridNumInPartition),
                wire::field("DescriptionNexthopPartition", "description-nexthop-partition",
                            &IPNexthopPartition::DescriptionNexthopPartition),
                wire::field("DescriptionPartitionVrid", "description-partition-vrid",
                            &IPNexthopPartition::DescriptionPartitionVrid));

// One static route. `Instance` carries the route's identity beside the document and is never
// on the wire.
struct RibInst {
  std::vector<IPNexthopLif> Lif;
  std::vector<IPNexthopIpv4> IPNextHop;
  std::string UUID;
  std::string IPDestAddr;
  std::vector<IPNexthopTunnel> IPNextHopTunnel;
  std::vector<IPNexthopPartition> PartitionName;
  std::string IPMask;
  std::string Instance;
};

template <>
inline constexpr auto wire::fields<RibInst> =
    wire::table(wire::field("Lif", "ip-nexthop-lif", &RibInst::Lif),
                wire::field("IPNextHop", "ip-nexthop-ipv4", &RibInst::IPNextHop),
                wire::field("UUID", "uuid", &RibInst::UUID),
                wire::field("IPDestAddr", "ip-dest-addr", &RibInst::IPDestAddr),
                wire::field("IPNextHopTunnel", "ip-nexthop-tunnel", &RibInst::IPNextHopTunnel),
                wire::field("PartitionName", "ip-nexthop-partition", &RibInst::PartitionName),
                wire::field("IPMask", "ip-mask", &RibInst::IPMask),
                wire::field("Instance", "-", &RibInst::Instance, wire::kPrivate));

// The whole document of every route request and reply.
struct Rib {
  RibInst UUID;
};

template <>
inline constexpr auto wire::fields<Rib> = wire::table(wire::field("UUID", "rib", &Rib::UUID));

// The document's walks are compiled once, in RibRoute.cpp.
extern template struct wire::Codec<Rib>;

// The route's identity: the destination, "+/" and the mask.
std::string ribRouteIdentity(std::string_view destination, std::string_view mask);

// The path of one route below "/devcfg/v3/ip/route/rib/": the identity's destination and mask
// (split at the first "+/") each percent-encoded as a path segment, joined by a literal "+/".
// An identity without "+/" is encoded as one segment.
std::string ribRoutePath(std::string_view identity);

// GET "/devcfg/v3/ip/route/rib/" + path of `identity`.
Fetched<Rib> GetRibRoute(const std::string& authorization, const Device& device,
                         const std::string& identity);
// POST the document to "/devcfg/v3/ip/route/rib".
Outcome PostRibRoute(const std::string& authorization, const Rib& record, const Device& device);
// PUT the document to "/devcfg/v3/ip/route/rib/" + path of `identity`.
Outcome PutRibRoute(const std::string& authorization, const std::string& identity,
                    const Rib& record, const Device& device);
// DELETE "/devcfg/v3/ip/route/rib/" + path of `identity`; an exchange error is the outcome's
// message.
Outcome DeleteRibRoute(const std::string& authorization, const std::string& identity,
                       const Device& device);

}  // namespace client
