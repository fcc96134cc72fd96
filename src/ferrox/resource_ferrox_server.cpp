/*
 * Manages a real server on the device, keyed by its name, and makes the same object available to
 * import and to a data source. Create and Update build the whole document from the resource's
 * data, record the name as the id, send the document and give finishWrite the read as a callback.
 * Read and Delete start from the recorded id instead of the name attribute. Read, import and the
 * data source fetch through lookupServer, but only Read can supply recorded values. An empty Host
 * makes the four operations return early with no diagnostics.
 */
#include "ferrox/resource_ferrox_server.h"

#include <string>

#include "ferrox/adoption.h"
#include "ferrox/ferrox.h"
#include "ferrox/mapping.h"
#include "ferrox/operations.h"
#include "ferrox/provider.h"
#include "ferrox/resource_texts.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

const char* const kObject = "server";

std::string objectNamed(const std::string& name) { return std::string(kObject) + " " + name; }

// Every key of the real-server document is an attribute, at every level.
const mapping::ExceptionTable kExceptions = {};

// The optional recorded values are passed through to lookupOf; null means there are none to start
// from.
Lookup lookupServer(const Ferrox& c, const std::string& name, const sdk::SchemaMap& schema,
                    const sdk::Value* recorded = nullptr) {
  return lookupOf<client::ServerInstance>(client::GetServer(c.Token, name, c.device()), "server",
                                          schema, recorded);
}

const ObjectType& servers() {
  static const ObjectType kType =
      namedObjectType("ferrox_server", kObject,
                      [](const Ferrox& c, const std::string& name, const sdk::SchemaMap& schema) {
                        // The lambda is needed because a default argument is not part of a
                        // function's type: the hook takes three parameters and lookupServer has
                        // four. Lookups made through it therefore carry no recorded values.
                        return lookupServer(c, name, schema);
                      });
  return kType;
}

}  // namespace

client::Server dataToServer(const sdk::ResourceData& d) {
  client::Server doc;
  // Fills only doc.Name, the nested record that holds the attributes.
  mapping::readRecord(d.Values(), d.SchemaOf(), doc.Name);
  return doc;
}

sdk::Diagnostics resourceServerCreate(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  std::string name = d.GetString("name");
  log.Println("[INFO] Creating Server (Inside resourceServerCreate    " + name);
  // Declared outside the block so that the outcome outlives the document it came from.
  client::Outcome sent;
  {
    // The record lives until its JSON is made, not during the exchange or the read-back.
    client::Server doc = dataToServer(d);
    log.Println("[INFO] received V from method data to sg --" + doc.Name.Name);
    // The validate hook already demands a name, but a value unknown at plan time can still turn
    // out empty here. Returning before SetId means that nothing is recorded or sent.
    if (name.empty()) return missingAttribute("name", kObject);
    d.SetId(name);
    // doc is given away here, so anything that needs its contents, such as the log line above, has
    // to come earlier. The later steps use the separate name string.
    sent = client::PostServer(device.Token, std::move(doc), device.device());
  }
  // resourceServerRead takes the id from d, so the callback relies on the SetId call above.
  return finishWrite(
      Write::Create, d, sent, objectNamed(name), [&] { return resourceServerRead(d, meta); },
      importAdvice(servers().type, name));
}

sdk::Diagnostics resourceServerUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  std::string name = d.GetString("name");
  log.Println("[INFO] Modifying server   (Inside resourceServerUpdate    " + name);
  client::Outcome sent;
  {
    // The record lives until its JSON is made, not during the exchange or the read-back.
    client::Server doc = dataToServer(d);
    log.Println("[INFO] received V from method data to sg --" + doc.Name.Name);
    if (name.empty()) return missingAttribute("name", kObject);
    d.SetId(name);
    // The name goes along separately from the document to select the server to modify. It cannot
    // differ from the recorded one in an in-place update, since a changed name replaces the
    // resource.
    sent = client::PutServer(device.Token, name, std::move(doc), device.device());
  }
  return finishWrite(Write::Update, d, sent, objectNamed(name),
                     [&] { return resourceServerRead(d, meta); });
}

sdk::Diagnostics resourceServerRead(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] Reading Server (Inside resourceServerRead)");
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  std::string id = d.Id();
  log.Println("[INFO] Fetching service Read" + id);
  // The values a refresh from the device starts from (refreshFromDevice).
  Lookup found =
      lookupServer(device, id, d.SchemaOf(), device.RefreshFromDevice ? &d.Values() : nullptr);
  // No server document, or the device does not know the name.
  if (!found.decoded || found.outcome.notFound()) log.Println("[INFO] No server found " + id);
  // The returned diagnostics are those of finishRead; refreshFromDevice then works on d with the
  // same lookup result, so the device is not asked a second time here.
  sdk::Diagnostics diags = finishRead(d, found.outcome, objectNamed(id));
  refreshFromDevice(d, device, found);
  return diags;
}

sdk::Diagnostics resourceServerDelete(sdk::ResourceData& d, const sdk::Meta& meta) {
  const Ferrox& device = clientOf(meta);
  if (device.Host.empty()) return {};
  std::string id = d.Id();
  util::GetLoggerInstance().Println("[INFO] Deleting server (Inside resourceServerDelete) " + id);
  client::Outcome deleted = client::DeleteServer(device.Token, id, device.device());
  // A failure is written to the stderr log in addition to the diagnostics that finishDelete
  // returns.
  if (!isGone(deleted)) {
    util::StderrLog().Printf("[ERROR] Unable to Delete server  (%s) (%v)", id,
                             failureText(deleted));
  }
  return finishDelete(d, deleted, objectNamed(id));
}

// Ties the operations to a schema derived from client::ServerInstance, so a field added to that
// record's mapping reaches the schema and readRecord together. The name serves as identity, as
// replacement trigger and as required attribute; these three settings have to stay in step.
sdk::Resource resourceServer() {
  return described(
      sdk::Resource{
          .schema = mapping::schemaOf<client::ServerInstance>(kExceptions),
          .create = resourceServerCreate,
          .read = resourceServerRead,
          .update = resourceServerUpdate,
          .destroy = resourceServerDelete,
          .identity = sdk::IdentityFrom("name"),
          .replaceOnChange = {"name"},
          .validate = requireAttributes({"name"}, kObject),
          .importState = [](sdk::ResourceData& d,
                            const sdk::Meta& meta) { return importObject(servers(), d, meta); },
      },
      serverTexts(), kExceptions);
}

// Reuses the resource's schema and the servers() lookup, so the data source follows changes made
// to either.
sdk::DataSource dataSourceServer() {
  return dataSourceOf(resourceServer().schema, servers(), {"name"});
}

}  // namespace ferrox
