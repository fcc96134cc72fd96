#include "ferrox/resource_ferrox_rib_route.h"

#include <string>

#include "ferrox/ferrox.h"
#include "ferrox/operations.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

const char kDestination[] = "ip_dest_addr";
const char kMask[] = "ip_mask";
const char kObject[] = "route";

sdk::SchemaMap ipv4Schema() {
  return {{"ip_next_hop", sdk::String()},
          {"distance_nexthop_ip", sdk::Int()},
          {"description_nexthop_ip", sdk::String()}};
}

sdk::SchemaMap lifSchema() {
  return {{"lif", sdk::Int()}, {"description_nexthop_lif", sdk::String()}};
}

sdk::SchemaMap tunnelSchema() {
  return {{"tunnel", sdk::Int()},
          {"ip_next_hop_tunnel", sdk::String()},
          {"distance_nexthop_tunnel", sdk::Int()},
          {"description_nexthop_tunnel", sdk::String()}};
}

sdk::SchemaMap partitionSchema() {
  return {{"partition_name", sdk::String()},
          {"vrid_num_in_partition", sdk::Int()},
          {"description_nexthop_partition", sdk::String()},
          {"description_partition_vrid", sdk::String()}};
}

// "route 10.1.1.0+/24", for diagnostics.
std::string named(const std::string& id) { return std::string(kObject) + " " + id; }

// Values unknown at plan time are checked again before anything is sent.
sdk::Diagnostics checkIdentity(const client::RibInst& route) {
  if (route.IPDestAddr.empty()) return missingAttribute(kDestination, kObject);
  if (route.IPMask.empty()) return missingAttribute(kMask, kObject);
  return {};
}

std::string prefixOf(const char* block, int64_t i) { return block + ("." + std::to_string(i)); }

}  // namespace

sdk::Resource resourceRibRoute() {
  return {
      .schema = {{kDestination, sdk::String()},
                 {kMask, sdk::String()},
                 {"uuid", sdk::String()},
                 {"ip_nexthop_ipv4", sdk::List(ipv4Schema())},
                 {"ip_nexthop_lif", sdk::List(lifSchema())},
                 {"ip_nexthop_tunnel", sdk::List(tunnelSchema())},
                 {"ip_nexthop_partition", sdk::List(partitionSchema())}},
      .create = resourceRibRouteCreate,
      .read = resourceRibRouteRead,
      .update = resourceRibRouteUpdate,
      .destroy = resourceRibRouteDelete,
      .identity = sdk::IdentityJoin({kDestination, kMask}, "+/"),
      .replaceOnChange = {kDestination, kMask},
      .validate = requireAttributes({kDestination, kMask}, kObject),
  };
}

client::Rib dataToRibRoute(const sdk::ResourceData& d) {
  auto& log = util::GetLoggerInstance();
  client::Rib doc{};
  client::RibInst& route = doc.UUID;

  int64_t count = d.GetInt("ip_nexthop_ipv4.#");
  log.Println("[INFO] IP Next hop count - " + std::to_string(count));
  for (int64_t i = 0; i < count; ++i) {
    std::string prefix = prefixOf("ip_nexthop_ipv4", i);
    client::IPNexthopIpv4 hop;
    hop.DistanceNexthopIP = d.GetInt(prefix + ".distance_nexthop_ip");
    log.Println("[INFO] distance_nexthop_ip: " + std::to_string(hop.DistanceNexthopIP));
    hop.IPNextHop = d.GetString(prefix + ".ip_next_hop");
    log.Println("[INFO] ip_next_hop: " + hop.IPNextHop);
    hop.DescriptionNexthopIP = d.GetString(prefix + ".description_nexthop_ip");
    route.IPNextHop.push_back(std::move(hop));
  }

  for (int64_t i = 0, n = d.GetInt("ip_nexthop_lif.#"); i < n; ++i) {
    std::string prefix = prefixOf("ip_nexthop_lif", i);
    route.Lif.push_back({.DescriptionNexthopLif = d.GetString(prefix + ".description_nexthop_lif"),
                         .Lif = d.GetInt(prefix + ".lif")});
  }
  for (int64_t i = 0, n = d.GetInt("ip_nexthop_tunnel.#"); i < n; ++i) {
    std::string prefix = prefixOf("ip_nexthop_tunnel", i);
    route.IPNextHopTunnel.push_back(
        {.Tunnel = d.GetInt(prefix + ".tunnel"),
         .IPNextHopTunnel = d.GetString(prefix + ".ip_next_hop_tunnel"),
         .DistanceNexthopTunnel = d.GetInt(prefix + ".distance_nexthop_tunnel"),
         .DescriptionNexthopTunnel = d.GetString(prefix + ".description_nexthop_tunnel")});
  }
  for (int64_t i = 0, n = d.GetInt("ip_nexthop_partition.#"); i < n; ++i) {
    std::string prefix = prefixOf("ip_nexthop_partition", i);
    route.PartitionName.push_back(
        {.PartitionName = d.GetString(prefix + ".partition_name"),
         .VridNumInPartition = d.GetInt(prefix + ".vrid_num_in_partition"),
         .DescriptionNexthopPartition = d.GetString(prefix + ".description_nexthop_partition"),
         .DescriptionPartitionVrid = d.GetString(prefix + ".description_partition_vrid")});
  }
  route.UUID = d.GetString("uuid");

  route.IPDestAddr = d.GetString(kDestination);
  route.IPMask = d.GetString(kMask);
  route.Instance = client::ribRouteIdentity(route.IPDestAddr, route.IPMask);
  return doc;
}

sdk::Diagnostics resourceRibRouteCreate(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] Creating RibRoute (Inside resourceRibRouteCreate    ");
  client::Rib doc = dataToRibRoute(d);
  log.Println("[INFO] received V from method data to RibRoute --");
  if (auto missing = checkIdentity(doc.UUID); missing.hasError()) return missing;
  d.SetId(doc.UUID.Instance);
  client::Outcome sent = client::PostRibRoute(device.Token, doc, device.Host);
  return finishWrite(Write::Create, d, sent, named(doc.UUID.Instance),
                     [&] { return resourceRibRouteRead(d, meta); });
}

sdk::Diagnostics resourceRibRouteRead(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] Reading Route (Inside resourceRibRouteRead)");
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  const std::string id = d.Id();
  log.Println("[INFO] Fetching route Read" + id);
  client::Fetched<client::Rib> got = client::GetRibRoute(device.Token, device.Host, id);
  if (!got.record || got.outcome.notFound()) log.Println("[INFO] No Route found " + id);
  return finishRead(d, got.outcome, named(id));
}

sdk::Diagnostics resourceRibRouteUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  client::Rib doc = dataToRibRoute(d);
  log.Println("[INFO] received V from method data to RibRoute --");
  if (auto missing = checkIdentity(doc.UUID); missing.hasError()) return missing;
  d.SetId(doc.UUID.Instance);
  client::Outcome sent = client::PutRibRoute(device.Token, doc.UUID.Instance, doc, device.Host);
  return finishWrite(Write::Update, d, sent, named(doc.UUID.Instance),
                     [&] { return resourceRibRouteRead(d, meta); });
}

sdk::Diagnostics resourceRibRouteDelete(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  const std::string id = d.Id();
  log.Println("[INFO] Deleting route (Inside resourceRibRouteDelete) " + id);
  client::Outcome deleted = client::DeleteRibRoute(device.Token, id, device.Host);
  if (!isGone(deleted)) log.Println("[ERROR] Unable to Delete route", id, failureText(deleted));
  return finishDelete(d, deleted, named(id));
}

}  // namespace ferrox
