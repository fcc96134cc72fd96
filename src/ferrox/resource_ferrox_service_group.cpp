/*
 * Manages a service group on the device under its name, and supports import and lookup as a data
 * source. Writing goes from the resource's data through dataToSg to a POST or PUT, after which
 * finishWrite is given the read as a callback. Reading and deleting use the id that the write or
 * import recorded. The only state kept between calls is the constant object type in
 * serviceGroups(); everything else lives in the ResourceData passed in. Without a Host, the four
 * operations log at most a line and return no diagnostics.
 */
#include "ferrox/resource_ferrox_service_group.h"

#include "ferrox/adoption.h"
#include "ferrox/ferrox.h"
#include "ferrox/mapping.h"
#include "ferrox/operations.h"
#include "ferrox/provider.h"
#include "ferrox/resource_texts.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

const char* const kObject = "service group";

// "service group sg1", for the summaries of diagnostics.
std::string named(const std::string& name) { return std::string(kObject) + " " + name; }

// Every key of the service-group document is an attribute, at every level.
const mapping::ExceptionTable kExceptions = {};

// Read passes recorded values when refreshing is on; the import and data source path leaves them
// null.
Lookup lookupServiceGroup(const Ferrox& c, const std::string& name, const sdk::SchemaMap& schema,
                          const sdk::Value* recorded = nullptr) {
  return lookupOf<client::ServiceGroupInstance>(client::GetSG(c.Token, name, c.device()),
                                                "service-group", schema, recorded);
}

// The static is built on the first call, which C++ makes thread-safe, and then lives until the
// program ends, so the returned reference stays valid for callers.
const ObjectType& serviceGroups() {
  static const ObjectType kType =
      namedObjectType("ferrox_service_group", kObject,
                      [](const Ferrox& c, const std::string& name, const sdk::SchemaMap& schema) {
                        // Adapts the four-parameter lookup to the three-parameter hook, leaving
                        // recorded at its null default.
                        return lookupServiceGroup(c, name, schema);
                      });
  return kType;
}

}  // namespace

// Schema and record mapping both come from client::ServiceGroupInstance, so they cannot list
// different attributes. Because the name is the identity, changing it replaces the group; an
// update in place never renames one.
sdk::Resource resourceServiceGroup() {
  return described(
      sdk::Resource{
          .schema = mapping::schemaOf<client::ServiceGroupInstance>(kExceptions),
          .create = resourceServiceGroupCreate,
          .read = resourceServiceGroupRead,
          .update = resourceServiceGroupUpdate,
          .destroy = resourceServiceGroupDelete,
          .identity = sdk::IdentityFrom("name"),
          .replaceOnChange = {"name"},
          .validate = requireAttributes({"name"}, kObject),
          .importState =
              [](sdk::ResourceData& d, const sdk::Meta& meta) {
                return importObject(serviceGroups(), d, meta);
              },
      },
      serviceGroupTexts(), kExceptions);
}

sdk::DataSource dataSourceServiceGroup() {
  return dataSourceOf(resourceServiceGroup().schema, serviceGroups(), {"name"});
}

client::ServiceGroup dataToSg(const sdk::ResourceData& d) {
  client::ServiceGroup sg;
  // The attributes belong to the nested sg.Name record, not to the wrapper around it, so that is
  // the record to fill.
  mapping::readRecord(d.Values(), d.SchemaOf(), sg.Name);
  return sg;
}

sdk::Diagnostics resourceServiceGroupCreate(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  // An own copy of the name, still usable after the document has been moved away.
  const std::string name = d.GetString("name");
  log.Println("[INFO] Creating service group   (Inside resourceServiceGroupCreate    " + name);
  client::Outcome sent;
  {
    // The record lives until its JSON is made, not during the exchange or the read-back.
    client::ServiceGroup sg = dataToSg(d);
    log.Println("[INFO] received V from method data to sg --" + sg.Name.Name + ",--" +
                sg.Name.UUID);
    // Catches a name that was unknown during planning and came out empty. It has to precede SetId,
    // or an empty id would be recorded.
    if (name.empty()) return missingAttribute("name", kObject);
    d.SetId(name);
    // sg must not be read after this move; the block ends right behind it, which keeps later code
    // from doing so.
    sent = client::PostSG(c.Token, std::move(sg), c.device());
  }
  // On Create, finishWrite also gets advice on importing, made from the type name and the group's
  // name. Update below passes none.
  return finishWrite(
      Write::Create, d, sent, named(name), [&] { return resourceServiceGroupRead(d, meta); },
      importAdvice(serviceGroups().type, name));
}

sdk::Diagnostics resourceServiceGroupUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  const std::string name = d.GetString("name");
  log.Println("[INFO] Modifying service group   (Inside resourceServiceGroupUpdate    " + name);
  client::Outcome sent;
  {
    // The record lives until its JSON is made, not during the exchange or the read-back.
    client::ServiceGroup sg = dataToSg(d);
    log.Println("[INFO] received V from method data to sg --" + sg.Name.Name);
    if (name.empty()) return missingAttribute("name", kObject);
    d.SetId(name);
    // Unlike the POST in Create, the PUT needs the name as an argument of its own to address the
    // existing group.
    sent = client::PutSG(c.Token, name, std::move(sg), c.device());
  }
  return finishWrite(Write::Update, d, sent, named(name),
                     [&] { return resourceServiceGroupRead(d, meta); });
}

sdk::Diagnostics resourceServiceGroupRead(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] Reading service group (Inside resourceServiceGroupRead)");
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  // The id is used, not the name attribute, so the same code serves the read-back after a write,
  // where SetId has just stored the name.
  const std::string id = d.Id();
  log.Println("[INFO] Fetching service group Read" + id);
  // The values a refresh from the device starts from (refreshFromDevice).
  Lookup found =
      lookupServiceGroup(c, id, d.SchemaOf(), c.RefreshFromDevice ? &d.Values() : nullptr);
  // Covers an answer without a usable document as well as an unknown name. It only logs; what
  // becomes of the resource is left to finishRead.
  if (!found.decoded || found.outcome.notFound())
    log.Println("[INFO] No service group found " + id);
  sdk::Diagnostics diags = finishRead(d, found.outcome, named(id));
  // Runs after finishRead, and its effect is on d alone: diags was settled by the call before.
  refreshFromDevice(d, c, found);
  return diags;
}

sdk::Diagnostics resourceServiceGroupDelete(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  const std::string id = d.Id();
  log.Println("[INFO] Deleting service group (Inside resourceServiceGroupDelete) " + id);
  client::Outcome deleted = client::DeleteSG(c.Token, id, c.device());
  // finishDelete below is reached whether or not the group is gone, so this branch must not return
  // early.
  if (!isGone(deleted)) {
    util::StderrLog().Printf("[ERROR] Unable to Delete service group  (%s) (%v)", id,
                             failureText(deleted));
  }
  return finishDelete(d, deleted, named(id));
}

}  // namespace ferrox
