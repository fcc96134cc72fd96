// ProviderServer: decodes each request's values with the right schema, finds the resource
// type, and hands over to the lifecycle rules; guards every method so that nothing throws.
#include "sdk/Server.h"

#include <type_traits>
#include <utility>

#include "sdk/Apply.h"
#include "sdk/DataSourceRead.h"
#include "sdk/Entry.h"
#include "sdk/Import.h"
#include "sdk/InternalError.h"
#include "sdk/Plan.h"
#include "sdk/Read.h"
#include "sdk/Upgrade.h"
#include "sdk/Validate.h"

namespace sdk {
namespace {

// Runs `body`; an exception becomes an internal-error diagnostic in a fresh response.
template <typename Response, typename Body>
Response guarded(const char* rpc, Body&& body) {
  // When `body` throws, whatever it had put in its response is lost: the reply holds the fault's
  // diagnostics and otherwise default values, such as no state at all.
  return CatchInternal(rpc, std::forward<Body>(body), [](Diagnostics fault) {
    Response r{};
    // The validation methods and Configure answer with plain Diagnostics, which have no `diags`
    // member to fill.
    if constexpr (std::is_same_v<Response, Diagnostics>) {
      r = std::move(fault);
    } else {
      r.diags = std::move(fault);
    }
    return r;
  });
}

// Decodes one value of a request; an error diagnostic names the field and the offending path.
// Bytes the caller gave up are freed once decoded.
// With `like`, the value shares every part equal to like's (decodeMsgpack).
std::optional<Value> decodeField(const Type& type, DynamicValueView dv, const char* field,
                                 const char* rpc, Diagnostics& diags, const Value* like = nullptr) {
  DecodeError err;
  std::optional<Value> v = decodeDynamic(type, dv, &err, like);
  // Released after a failed decode as well; the message below is built from `err`.
  dv.release();
  if (!v) {
    diags.error(std::string("Invalid ") + field + " value",
                std::string("The ") + field + " of the " + rpc +
                    " request does not match the schema: " + err.describe() + ".",
                err.path);
  }
  return v;
}

}  // namespace

ProviderServer::ProviderServer(Provider provider)
    : provider_(std::move(provider)),
      settings_(std::make_shared<const SchemaMap>(provider_.schema)),
      settingsType_(ImpliedType(provider_.schema)) {
  for (const auto& [name, def] : provider_.resources) {
    auto e = std::make_shared<ResourceEntry>();
    e->name = name;
    // Points into provider_'s own map, whose nodes do not move, so provider_.resources must not
    // lose or replace entries while the server lives.
    e->def = &def;
    e->schema = std::make_shared<const SchemaMap>(def.schema);
    // The resource type includes the implicit "id", because the states and configurations that the
    // requests carry are decoded with it.
    e->type = ResourceType(def.schema);
    resources_.emplace(name, std::move(e));
  }
  for (const auto& [name, def] : provider_.dataSources) {
    auto e = std::make_shared<DataSourceEntry>();
    e->name = name;
    e->def = &def;
    e->schema = std::make_shared<const SchemaMap>(def.schema);
    e->type = ResourceType(def.schema);
    dataSources_.emplace(name, std::move(e));
  }
}

// Hands out a shared owner, taken under the lock. An operation that holds it keeps its client
// value alive even when a later Configure replaces meta_.
std::shared_ptr<const Meta> ProviderServer::meta() const {
  std::lock_guard<std::mutex> lock(mu_);
  return meta_;
}

bool ProviderServer::deferredConfiguration() const {
  std::lock_guard<std::mutex> lock(mu_);
  return deferred_;
}

// The entry returned stays owned by resources_. A null result always comes with an error in
// `diags`, so callers can return their response as it is.
const ResourceEntry* ProviderServer::entry(const std::string& type, Diagnostics& diags) const {
  auto it = resources_.find(type);
  if (it != resources_.end()) return it->second.get();
  diags.error("unknown resource type: " + type,
              "The provider has no resource type \"" + type + "\".");
  return nullptr;
}

const DataSourceEntry* ProviderServer::dataSourceEntry(const std::string& type,
                                                       Diagnostics& diags) const {
  auto it = dataSources_.find(type);
  if (it != dataSources_.end()) return it->second.get();
  diags.error("unknown data source type: " + type,
              "The provider has no data source \"" + type + "\".");
  return nullptr;
}

GetSchemaResponse ProviderServer::GetSchema() const {
  return guarded<GetSchemaResponse>("GetSchema", [&] {
    GetSchemaResponse r;
    // Reads the environment too: a required setting is announced as optional while its variable
    // has a value, so the same provider can give different schemas in different environments.
    r.provider = toProtoSchema(provider_.schema, SchemaFor::Provider);
    r.providerMeta = ProtoSchema{};  // an empty block
    for (const auto& [name, e] : resources_) {
      r.resources.emplace(name, toProtoSchema(*e->schema, SchemaFor::Resource));
    }
    for (const auto& [name, e] : dataSources_) {
      // Data sources are converted as resources so that they get the implicit "id" as well; this
      // matches the ResourceType their values are decoded with.
      r.dataSources.emplace(name, toProtoSchema(*e->schema, SchemaFor::Resource));
    }
    return r;
  });
}

PrepareConfigResponse ProviderServer::PrepareProviderConfig(DynamicValueView config) const {
  return guarded<PrepareConfigResponse>("PrepareProviderConfig", [&] {
    PrepareConfigResponse r;
    std::optional<Value> v =
        decodeField(settingsType_, config, "config", "PrepareProviderConfig", r.diags);
    if (!v) return r;
    // The defaults go into a working copy that serves validation only. They are not lost for
    // later: ResourceData::Get reads the variable again when the configure callback asks for a
    // setting that is null.
    Value prepared = *v;
    if (!prepared.isNull() && prepared.isKnown()) {
      for (const auto& [name, s] : provider_.schema) {
        // A value in the configuration wins over the environment, so only null settings are looked
        // up.
        if (s.envDefault.empty() || !prepared.attr(name).isNull()) continue;
        std::string error;
        std::optional<Value> d = EnvDefaultAsValue(s, &error);
        if (d) {
          // Without this a required setting that comes from its variable would reach validateBlock
          // as null.
          prepared = prepared.withAttr(name, *d);
        } else if (!error.empty()) {
          // No default and no error text means that the variable is unset or empty. That is not a
          // fault here; whether the setting may be missing is left to validation.
          r.diags.error("error setting default for \"" + name + "\": " + error, "",
                        {{PathStep::Kind::Attribute, name, 0}});
        }
      }
    }
    // A default that does not convert ends the request without a prepared value, before
    // validation. Errors from validateBlock below do not: the reply then holds both the errors and
    // the configuration.
    if (r.diags.hasError()) return r;
    r.diags.add(validateBlock(provider_.schema, prepared));
    // The configuration goes back as it came, even when validation found errors: Terraform
    // never uses the prepared value and logs a warning whenever it differs from the request's.
    r.prepared = encodeDynamic(*v);
    return r;
  });
}

Diagnostics ProviderServer::ValidateResourceTypeConfig(const std::string& type,
                                                       DynamicValueView config) const {
  return guarded<Diagnostics>("ValidateResourceTypeConfig", [&] {
    Diagnostics diags;
    const ResourceEntry* e = entry(type, diags);
    if (!e) return diags;
    std::optional<Value> v =
        decodeField(e->type, config, "config", "ValidateResourceTypeConfig", diags);
    if (!v) return diags;
    // The null and unknown checks come first because attr reads into the object. A schema that
    // defines "id" itself skips this and may let it be configured.
    if (HasImplicitId(*e->schema) && v->isKnown() && !v->isNull() && !v->attr("id").isNull()) {
      // The identity comes from the operations; a configured value could never be kept.
      diags.error("Value for unconfigurable attribute",
                  "Can't configure a value for \"id\": its value will be decided automatically "
                  "based on the result of applying this configuration.",
                  {{PathStep::Kind::Attribute, "id", 0}});
    }
    // Runs even after an error on "id", so that the user sees the problems of the block in the
    // same answer.
    diags.add(validateBlock(*e->schema, *v));
    if (e->def->validate) {
      // Has its own guard because the outer one would start a fresh response: a throw from the
      // provider's callback would then also drop the diagnostics gathered above.
      diags.add(CatchInternal(
          "The validation of " + type, [&] { return e->def->validate(*v); },
          [](Diagnostics fault) { return fault; }));
    }
    return diags;
  });
}

Diagnostics ProviderServer::ValidateDataSourceConfig(const std::string& type,
                                                     DynamicValueView config) const {
  return guarded<Diagnostics>("ValidateDataSourceConfig", [&] {
    Diagnostics diags;
    const DataSourceEntry* e = dataSourceEntry(type, diags);
    if (!e) return diags;
    std::optional<Value> v =
        decodeField(e->type, config, "config", "ValidateDataSourceConfig", diags);
    if (!v) return diags;
    diags.add(validateBlock(*e->schema, *v));
    return diags;
  });
}

// The unnamed parameter, a number sent with the stored state, plays no part: the upgrade works
// from the raw JSON, the flat map and the current entry alone.
UpgradeStateResponse ProviderServer::UpgradeResourceState(
    const std::string& type, int64_t, const std::string& rawJson,
    const std::map<std::string, std::string>& flatmap) const {
  return guarded<UpgradeStateResponse>("UpgradeResourceState", [&] {
    UpgradeStateResponse r;
    const ResourceEntry* e = entry(type, r.diags);
    if (!e) return r;
    return upgradeState(*e, rawJson, flatmap);
  });
}

// Ends in one of three ways: settings not wholly known set deferred_, an error changes neither
// deferred_ nor meta_, and success stores the new client value. The unnamed first argument is not
// used.
Diagnostics ProviderServer::Configure(const std::string&, DynamicValueView config) {
  return guarded<Diagnostics>("Configure", [&] {
    Diagnostics diags;
    std::optional<Value> v = decodeField(settingsType_, config, "config", "Configure", diags);
    if (!v) return diags;
    if (!v->isWhollyKnown()) {
      // A plan whose provider block depends on values known only after apply: the settings
      // cannot be used yet. Planning needs no client value; the apply runs in a process that
      // gets the known settings.
      std::lock_guard<std::mutex> lock(mu_);
      // meta_ is left alone, so a client value from an earlier Configure stays in use;
      // ReadResource looks at deferred_ only when there is none.
      deferred_ = true;
      return diags;
    }
    ConfigureResult result;
    if (provider_.configure) {
      ResourceData settings(settings_, *v, Value::Null(settingsType_));
      // Called without holding mu_, so a slow configure callback does not block operations that
      // ask for meta().
      result = provider_.configure(settings);  // a throw: guarded's internal error
    }
    if (!result.diags.hasError()) {
      // Without a configure callback this stores an empty Meta. The pointer is still not null, and
      // that is what marks the provider as configured.
      auto meta = std::make_shared<const Meta>(std::move(result.meta));
      std::lock_guard<std::mutex> lock(mu_);
      // Both fields change under one lock, and the deferral ends with the first Configure that
      // succeeds.
      meta_ = std::move(meta);
      deferred_ = false;
    }
    return result.diags;
  });
}

ReadResourceResponse ProviderServer::ReadResource(const std::string& type, DynamicValueView current,
                                                  const std::string& privateData) const {
  return guarded<ReadResourceResponse>("ReadResource", [&] {
    ReadResourceResponse r;
    // Set before anything can fail, so that a reply about an unknown type or a state that does not
    // decode still returns the private data it was given.
    r.privateData = privateData;
    const ResourceEntry* e = entry(type, r.diags);
    if (!e) return r;
    std::optional<Value> v =
        decodeField(e->type, current, "current_state", "ReadResource", r.diags);
    if (!v) return r;
    // The local shared pointer must live until readResource returns, because that function gets
    // only the raw pointer.
    std::shared_ptr<const Meta> m = meta();
    // A deferred configuration keeps the stored state with a warning; without this branch, a
    // refresh during such a plan would end with the "Provider not configured" error for a resource
    // that has a read callback.
    if (!m && deferredConfiguration()) return readDeferred(*e, *v, privateData);
    return readResource(*e, *v, privateData, m.get());
  });
}

PlanChangeResponse ProviderServer::PlanResourceChange(const std::string& type,
                                                      DynamicValueView prior,
                                                      DynamicValueView proposed,
                                                      DynamicValueView config,
                                                      const std::string& priorPrivate) const {
  return guarded<PlanChangeResponse>("PlanResourceChange", [&] {
    PlanChangeResponse r;
    const ResourceEntry* e = entry(type, r.diags);
    if (!e) return r;
    const char* rpc = "PlanResourceChange";
    // The configuration is only checked: decoded first and dropped, so that it is never held
    // beside the other values (its diagnostic still comes last).
    Diagnostics configDiags;
    bool configFits = decodeField(e->type, config, "config", rpc, configDiags).has_value();
    std::optional<Value> p = decodeField(e->type, prior, "prior_state", rpc, r.diags);
    // The proposed state is mostly the prior one: the parts that are are held once.
    std::optional<Value> n =
        decodeField(e->type, proposed, "proposed_new_state", rpc, r.diags, p ? &*p : nullptr);
    r.diags.add(configDiags);
    // Checked only after all three values were decoded, so one answer names every field that does
    // not match the schema.
    if (!p || !n || !configFits) return r;
    // No client value is passed on, so planning works before Configure and while it is deferred.
    return planChange(*e, *p, *n, priorPrivate);
  });
}

ApplyChangeResponse ProviderServer::ApplyResourceChange(const std::string& type,
                                                        DynamicValueView prior,
                                                        DynamicValueView planned,
                                                        DynamicValueView config,
                                                        const std::string& plannedPrivate) const {
  return guarded<ApplyChangeResponse>("ApplyResourceChange", [&] {
    ApplyChangeResponse r;
    const ResourceEntry* e = entry(type, r.diags);
    if (!e) return r;
    const char* rpc = "ApplyResourceChange";
    // The configuration is only checked: decoded first and dropped, so that it is never held
    // beside the other values (its diagnostic still comes last).
    Diagnostics configDiags;
    bool configFits = decodeField(e->type, config, "config", rpc, configDiags).has_value();
    std::optional<Value> p = decodeField(e->type, prior, "prior_state", rpc, r.diags);
    // The planned state shares the parts it has in common with the prior one, as in planning. When
    // the prior state did not decode there is nothing to share, and the planned one is still
    // decoded for its own errors.
    std::optional<Value> n =
        decodeField(e->type, planned, "planned_state", rpc, r.diags, p ? &*p : nullptr);
    r.diags.add(configDiags);
    if (!p || !n || !configFits) return r;
    std::shared_ptr<const Meta> m = meta();
    // `m` keeps the client value alive for the whole apply, which may take long. It is null when
    // no Configure has succeeded, and applyChange gets that null pointer.
    return applyChange(*e, *p, *n, plannedPrivate, m.get());
  });
}

ImportStateResponse ProviderServer::ImportResourceState(const std::string& type,
                                                        const std::string& id) const {
  return guarded<ImportStateResponse>("ImportResourceState", [&] {
    ImportStateResponse r;
    const ResourceEntry* e = entry(type, r.diags);
    if (!e) return r;
    std::shared_ptr<const Meta> m = meta();
    // The import ID is passed on as plain text; there is no value to decode, so the only error
    // raised here is an unknown type.
    return importResource(*e, id, m.get());
  });
}

ReadDataSourceResponse ProviderServer::ReadDataSource(const std::string& type,
                                                      DynamicValueView config) const {
  return guarded<ReadDataSourceResponse>("ReadDataSource", [&] {
    ReadDataSourceResponse r;
    const DataSourceEntry* e = dataSourceEntry(type, r.diags);
    if (!e) return r;
    // Decoded with the type that includes the implicit "id", as the announced schema has it.
    std::optional<Value> c = decodeField(e->type, config, "config", "ReadDataSource", r.diags);
    if (!c) return r;
    std::shared_ptr<const Meta> m = meta();
    return readDataSource(*e, *c, m.get());
  });
}

void ProviderServer::Stop() {
  // Runs on the caller's thread and does not wait for operations to end. Without a callback
  // nothing is signalled, and operations run on as they were.
  if (provider_.stop) provider_.stop();
}

std::chrono::seconds ProviderServer::StopGrace() const {
  // Without a callback the answer is 0 seconds, which means that operations end at once after a
  // Stop.
  return provider_.stopGrace ? provider_.stopGrace() : std::chrono::seconds(0);
}

}  // namespace sdk
