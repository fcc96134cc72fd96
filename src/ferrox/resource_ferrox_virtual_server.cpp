/*
 * Manages a virtual server on the device by name, including import and a data source. Create and
 * Update are thin wrappers around writeVirtualServer, which builds the document, records the name
 * as the id, sends it and passes the read to finishWrite as a callback. Some attributes have no
 * counterpart in the device's document; the kExceptions table describes these differences once,
 * and the schema, the validation and the resource's description all use it. Read and Delete go by
 * the recorded id. The operations contact the device only when Host is set.
 */
#include "ferrox/resource_ferrox_virtual_server.h"

#include <string>

#include "client/VirtualServer.h"
#include "ferrox/adoption.h"
#include "ferrox/ferrox.h"
#include "ferrox/mapping.h"
#include "ferrox/operations.h"
#include "ferrox/provider.h"
#include "ferrox/resource_texts.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

const char* const kObject = "virtual server";

// The attributes without a document key are accepted, warned about and never sent; the
// document's "ipv6-address" and migrate-vip's "target-floating-ipv6" have no attribute.
const mapping::ExceptionTable kExceptions = {
    {"",
     {.keysWithoutAttribute = {"ipv6-address"},
      .attributesWithoutKey = {{"template_policy_acl", sdk::String()},
                               {"template_policy_acl_shared", sdk::String()},
                               {"template_policy_address", sdk::String()}}}},
    {"port_list", {.attributesWithoutKey = {{"ipv6_acl", sdk::String()}}}},
    {"migrate_vip",
     {.keysWithoutAttribute = {"target-floating-ipv6"},
      .attributesWithoutKey = {{"target_floating_template_policy", sdk::String()}}}},
};

// Has exactly the three parameters of the fetch hook, so virtualServers() can take it directly. It
// hands lookupOf no recorded values, and Read uses it in the same form.
Lookup lookupVirtualServer(const Ferrox& c, const std::string& name, const sdk::SchemaMap& schema) {
  return lookupOf<client::VirtualServerMain>(client::GetVS(c.Token, name, c.device()),
                                             "virtual-server", schema);
}

const ObjectType& virtualServers() {
  static const ObjectType kType =
      namedObjectType("ferrox_virtual_server", kObject, lookupVirtualServer);
  return kType;
}

// ---- validation ------------------------------------------------------------------------------

sdk::Diagnostics validateVirtualServer(const sdk::Value& config) {
  // The check for the name is built once and reused by later validations.
  static const sdk::ValidateFunc requireName = requireAttributes({"name"}, kObject);
  // A null or unknown configuration has no attributes to examine, so it passes without
  // diagnostics.
  if (config.isNull() || !config.isKnown()) return {};
  sdk::Diagnostics diags = requireName(config);
  // Each path found adds a warning, not an error, so it does not block the plan. A configuration
  // with a name and template_policy_acl set gets one warning and still validates; without the name
  // it gets the error as well.
  for (const std::string& path : mapping::configuredWithoutKey(config, kExceptions)) {
    diags.warning("The device has no setting " + path,
                  "A virtual server on the device has no setting for \"" + path +
                      "\": the value stays in the configuration and is not sent.",
                  sdk::pathOf(path));
  }
  return diags;
}

// ---- operations ------------------------------------------------------------------------------

// Create and Update: build the document, set the identity, send it, then read it back.
sdk::Diagnostics writeVirtualServer(sdk::ResourceData& d, const sdk::Meta& meta, Write write) {
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  auto& log = util::GetLoggerInstance();
  std::string name = d.GetString("name");
  // The choice of write affects the log text here, the request below and what finishWrite is told;
  // the steps between are the same for both.
  if (write == Write::Create) {
    log.Println("[INFO] Creating virtual server   (Inside resourceVirtualServerCreate    " + name);
  } else {
    log.Println("[INFO] Modifying virtual server   (Inside resourceVirtualServerUpdate    " + name);
  }
  // Built before the name is checked because the log line reads from it; nothing has been sent or
  // recorded at this point.
  client::VirtalServerInstanceMain vs = dataToVs(d);
  log.Println("[INFO] received V from method data to vs --" + vs.Name.Name + ",--" + vs.Name.UUID);
  if (name.empty()) return missingAttribute("name", kObject);  // unknown when it was planned
  // Needed before finishWrite, since resourceVirtualServerRead finds the server through d.Id().
  d.SetId(name);
  // Create posts the document alone, while Update also passes the name to say which server to
  // change. vs is not moved, so it stays alive until the function returns.
  client::Outcome sent = write == Write::Create ? client::PostVS(c.Token, vs, c.device())
                                                : client::PutVS(c.Token, name, vs, c.device());
  return finishWrite(
      write, d, sent, std::string(kObject) + " " + name,
      [&] { return resourceVirtualServerRead(d, meta); },
      importAdvice(virtualServers().type, name));
}

}  // namespace

client::VirtalServerInstanceMain dataToVs(const sdk::ResourceData& d) {
  client::VirtalServerInstanceMain vs;
  // Works from the schema in d, and fills the nested vs.Name that holds the settings.
  mapping::readRecord(d.Values(), d.SchemaOf(), vs.Name);
  return vs;
}

// Update differs from this only in the Write value, so a change to the write sequence belongs in
// writeVirtualServer, where it reaches both.
sdk::Diagnostics resourceVirtualServerCreate(sdk::ResourceData& d, const sdk::Meta& meta) {
  return writeVirtualServer(d, meta, Write::Create);
}

sdk::Diagnostics resourceVirtualServerUpdate(sdk::ResourceData& d, const sdk::Meta& meta) {
  return writeVirtualServer(d, meta, Write::Update);
}

sdk::Diagnostics resourceVirtualServerRead(sdk::ResourceData& d, const sdk::Meta& meta) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] Reading virtual server (Inside resourceVirtualServerRead)");
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  std::string name = d.Id();
  log.Println("[INFO] Fetching virtual server Read" + name);
  // The schema comes from d, so the answer is decoded against the same attributes the resource
  // holds.
  Lookup found = lookupVirtualServer(c, name, d.SchemaOf());
  // Either condition only produces a log line; finishRead is still called with the outcome and
  // decides on the diagnostics.
  if (!found.decoded || found.outcome.notFound()) {
    log.Println("[INFO] No virtual server found " + name);
  }
  sdk::Diagnostics diags = finishRead(d, found.outcome, std::string(kObject) + " " + name);
  // Uses the lookup already made, after finishRead has dealt with its outcome.
  refreshFromDevice(d, c, found);
  return diags;
}

sdk::Diagnostics resourceVirtualServerDelete(sdk::ResourceData& d, const sdk::Meta& meta) {
  std::string name = d.Id();
  // Logged ahead of the Host check, so the line appears even when no request follows.
  util::GetLoggerInstance().Println(
      "[INFO] Deleting virtual server (Inside resourceVirtualServerDelete) " + name);
  const Ferrox& c = clientOf(meta);
  if (c.Host.empty()) return {};
  client::Outcome deleted = client::DeleteVS(c.Token, name, c.device());
  // isGone decides only whether the failure is also written to the stderr log; finishDelete
  // handles the outcome either way.
  if (!isGone(deleted)) {
    util::StderrLog().Printf("[ERROR] Unable to Delete Virtual Server  (%s) (%v)", name,
                             failureText(deleted));
  }
  return finishDelete(d, deleted, std::string(kObject) + " " + name);
}

// The schema is built with kExceptions, so attributes without a document key can still be
// configured. That is why validate is validateVirtualServer and not the bare name check: it adds
// the warnings about them.
sdk::Resource resourceVirtualServer() {
  return described(
      sdk::Resource{
          .schema = mapping::schemaOf<client::VirtualServerMain>(kExceptions),
          .create = resourceVirtualServerCreate,
          .read = resourceVirtualServerRead,
          .update = resourceVirtualServerUpdate,
          .destroy = resourceVirtualServerDelete,
          .identity = sdk::IdentityFrom("name"),
          .replaceOnChange = {"name"},
          .validate = validateVirtualServer,
          .importState =
              [](sdk::ResourceData& d, const sdk::Meta& meta) {
                return importObject(virtualServers(), d, meta);
              },
      },
      virtualServerTexts(), kExceptions);
}

// Shares the resource's schema, so the attributes without a document key are part of the data
// source's schema too.
sdk::DataSource dataSourceVirtualServer() {
  return dataSourceOf(resourceVirtualServer().schema, virtualServers(), {"name"});
}

}  // namespace ferrox
