#include "ferrox/resource_ferrox_rib_route.h"

#include <string>

#include "ferrox/ferrox.h"
#include "ferrox/mapping.h"
#include "ferrox/operations.h"
#include "ferrox/resource_texts.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

const char kDestination[] = "ip_dest_addr";
const char kMask[] = "ip_mask";
const char kObject[] = "route";

// Every key of the route document is an attribute, at every level.
const mapping::ExceptionTable kExceptions = {};

// "route 10.1.1.0+/24", for diagnostics.
std::string named(const std::string& id) { return std::string(kObject) + " " + id; }

// Values unknown at plan time are checked again before anything is sent.
sdk::Diagnostics checkIdentity(const client::RibInst& route) {
  if (route.IPDestAddr.empty()) return missingAttribute(kDestination, kObject);
  if (route.IPMask.empty()) return missingAttribute(kMask, kObject);
  return {};
}

}  // namespace

sdk::Resource resourceRibRoute() {
  return described(
      sdk::Resource{
          .schema = mapping::schemaOf<client::RibInst>(kExceptions),
          .create = resourceRibRouteCreate,
          .read = resourceRibRouteRead,
          .update = resourceRibRouteUpdate,
          .destroy = resourceRibRouteDelete,
          .identity = sdk::IdentityJoin({kDestination, kMask}, "+/"),
          .replaceOnChange = {kDestination, kMask},
          .validate = requireAttributes({kDestination, kMask}, kObject),
      },
      ribRouteTexts(), kExceptions);
}

client::Rib dataToRibRoute(const sdk::ResourceData& d) {
  auto& log = util::GetLoggerInstance();
  client::Rib doc{};
  client::RibInst& route = doc.UUID;
  mapping::readRecord(d.Values(), d.SchemaOf(), route);
  log.Println("[INFO] IP Next hop count - " + std::to_string(route.IPNextHop.size()));
  for (const client::IPNexthopIpv4& hop : route.IPNextHop) {
    log.Println("[INFO] distance_nexthop_ip: " + std::to_string(hop.DistanceNexthopIP));
    log.Println("[INFO] ip_next_hop: " + hop.IPNextHop);
  }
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
  client::Outcome sent = client::PostRibRoute(device.Token, doc, device.device());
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
  client::Fetched<client::Rib> got = client::GetRibRoute(device.Token, device.device(), id);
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
  client::Outcome sent = client::PutRibRoute(device.Token, doc.UUID.Instance, doc, device.device());
  return finishWrite(Write::Update, d, sent, named(doc.UUID.Instance),
                     [&] { return resourceRibRouteRead(d, meta); });
}

sdk::Diagnostics resourceRibRouteDelete(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  const std::string id = d.Id();
  log.Println("[INFO] Deleting route (Inside resourceRibRouteDelete) " + id);
  client::Outcome deleted = client::DeleteRibRoute(device.Token, id, device.device());
  if (!isGone(deleted)) log.Println("[ERROR] Unable to Delete route", id, failureText(deleted));
  return finishDelete(d, deleted, named(id));
}

}  // namespace ferrox
