/*
 * Manages a static IPv4 route on the device and offers the same route to import and to a data
 * source. Create and Update turn the resource's data into a route document, refuse one without
 * destination or mask, record the joined identity, send the document and hand finishWrite the read
 * as a callback. Read and Delete work from the recorded identity alone. Read, import and the data
 * source share lookupRoute for fetching. With an empty Host the four operations return no
 * diagnostics and send nothing.
 */
#include "ferrox/resource_ferrox_rib_route.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ferrox/adoption.h"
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
  // The destination is tested first, so when both are missing the diagnostic names only
  // ip_dest_addr.
  if (route.IPDestAddr.empty()) return missingAttribute(kDestination, kObject);
  if (route.IPMask.empty()) return missingAttribute(kMask, kObject);
  return {};
}

// Takes the joined identity rather than the two attributes, so Read can pass the recorded id as it
// is. It is also the fetch hook in routes(), so its signature has to fit both uses.
Lookup lookupRoute(const Ferrox& c, const std::string& identity, const sdk::SchemaMap& schema) {
  return lookupOf<client::RibInst>(client::GetRibRoute(c.Token, c.Host, identity), "rib", schema);
}

// The destination and mask of an identity or import ID: split at the first "+/" (the recorded
// form, "10.1.1.0+/24"), else at the last "/" ("10.1.1.0/24"); nullopt when either is empty.
std::optional<std::pair<std::string, std::string>> routeParts(const std::string& id) {
  size_t at = id.find("+/");
  size_t width = 2;
  if (at == std::string::npos) {
    at = id.rfind('/');
    width = 1;
  }
  if (at == std::string::npos || at == 0 || at + width >= id.size()) return std::nullopt;
  return std::make_pair(id.substr(0, at), id.substr(at + width));
}

const ObjectType& routes() {
  static const ObjectType kType{
      .type = "ferrox_rib_route",
      .idExample =
          "the destination and mask joined by \"+/\" or by \"/\", for example "
          "\"10.1.1.0+/24\" or \"10.1.1.0/24\"",
      .identityOf = [](const std::string& id) -> std::optional<std::string> {
        auto parts = routeParts(id);
        if (!parts) return std::nullopt;
        return client::ribRouteIdentity(parts->first, parts->second);
      },
      .describe = [](const std::string& identity) { return "for " + identity; },
      .fetch = lookupRoute,
      .identityAttributes =
          [](const std::string& identity) {
            auto parts = routeParts(identity);
            std::vector<std::pair<std::string, std::string>> out;
            // An identity that does not split yields an empty list, not an error.
            if (parts) out = {{kDestination, parts->first}, {kMask, parts->second}};
            return out;
          },
  };
  return kType;
}

}  // namespace

// The "+/" given to IdentityJoin has to agree with the separator routeParts looks for and with the
// identity that dataToRibRoute stores in Instance. Destination and mask make up that identity, so
// a change to either replaces the route instead of updating it.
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
          .importState = [](sdk::ResourceData& d,
                            const sdk::Meta& meta) { return importObject(routes(), d, meta); },
      },
      ribRouteTexts(), kExceptions);
}

sdk::DataSource dataSourceRibRoute() {
  return dataSourceOf(resourceRibRoute().schema, routes(), {kDestination, kMask}, "+/");
}

client::Rib dataToRibRoute(const sdk::ResourceData& d) {
  auto& log = util::GetLoggerInstance();
  client::Rib doc{};
  // This is a reference into doc, so filling route fills the document that is returned.
  client::RibInst& route = doc.UUID;
  mapping::readRecord(d.Values(), d.SchemaOf(), route);
  log.Println("[INFO] IP Next hop count - " + std::to_string(route.IPNextHop.size()));
  for (const client::IPNexthopIpv4& hop : route.IPNextHop) {
    log.Println("[INFO] distance_nexthop_ip: " + std::to_string(hop.DistanceNexthopIP));
    log.Println("[INFO] ip_next_hop: " + hop.IPNextHop);
  }
  // Must follow readRecord, which supplies the two values joined here. Empty values are joined as
  // well, so callers run checkIdentity before they use Instance.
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
  // The check stands before SetId and the request, so an incomplete route is neither recorded nor
  // sent.
  if (auto missing = checkIdentity(doc.UUID); missing.hasError()) return missing;
  // The read callback below looks the route up by d.Id(), so the identity has to be set before
  // finishWrite is called.
  d.SetId(doc.UUID.Instance);
  client::Outcome sent = client::PostRibRoute(device.Token, doc, device.device());
  return finishWrite(
      Write::Create, d, sent, named(doc.UUID.Instance),
      [&] { return resourceRibRouteRead(d, meta); },
      importAdvice(routes().type, doc.UUID.Instance));
}

sdk::Diagnostics resourceRibRouteRead(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] Reading Route (Inside resourceRibRouteRead)");
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  const std::string id = d.Id();
  log.Println("[INFO] Fetching route Read" + id);
  Lookup found = lookupRoute(device, id, d.SchemaOf());
  // A missing document and a not-found answer are logged alike; the line changes nothing, and the
  // outcome still goes to finishRead.
  if (!found.decoded || found.outcome.notFound()) log.Println("[INFO] No Route found " + id);
  sdk::Diagnostics diags = finishRead(d, found.outcome, named(id));
  refreshFromDevice(d, device, found);
  return diags;
}

sdk::Diagnostics resourceRibRouteUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  client::Rib doc = dataToRibRoute(d);
  log.Println("[INFO] received V from method data to RibRoute --");
  if (auto missing = checkIdentity(doc.UUID); missing.hasError()) return missing;
  d.SetId(doc.UUID.Instance);
  // The identity is computed afresh from the data, yet an update keeps the one already recorded,
  // because both of its attributes are in replaceOnChange.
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
  // Only the log line depends on isGone; finishDelete receives the outcome in either case and
  // supplies the diagnostics.
  if (!isGone(deleted)) log.Println("[ERROR] Unable to Delete route", id, failureText(deleted));
  return finishDelete(d, deleted, named(id));
}

}  // namespace ferrox
