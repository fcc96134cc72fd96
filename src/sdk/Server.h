// ProviderServer: the provider side of plugin protocol 5 without any transport. Each method
// takes and returns plain values (DynamicValue bytes in msgpack or JSON, diagnostics), so the
// gRPC layer only converts messages and the SDK can be tested in process.
// Every request with an unknown type name, undecodable bytes or a value of the wrong shape gets
// an error diagnostic; no method throws.
// Thread safety: every method may be called concurrently; Configure swaps the client value
// atomically for later calls (calls already running keep the value they started with).
// Settings that are not yet known (a plan whose provider block depends on another resource)
// do not reach the configure callback: Configure succeeds, refreshes keep the stored state with
// a warning, and applies (which Terraform makes with known settings) are unaffected.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/Codec.h"
#include "sdk/Diagnostics.h"
#include "sdk/Protocol.h"
#include "sdk/Provider.h"

namespace sdk {

struct ResourceEntry;
struct DataSourceEntry;

class ProviderServer {
 public:
  explicit ProviderServer(Provider provider);

  GetSchemaResponse GetSchema() const;
  PrepareConfigResponse PrepareProviderConfig(DynamicValueView config) const;
  Diagnostics ValidateResourceTypeConfig(const std::string& type, DynamicValueView config) const;
  Diagnostics ValidateDataSourceConfig(const std::string& type, DynamicValueView config) const;
  UpgradeStateResponse UpgradeResourceState(
      const std::string& type, int64_t version, const std::string& rawJson,
      const std::map<std::string, std::string>& flatmap) const;
  Diagnostics Configure(const std::string& terraformVersion, DynamicValueView config);
  ReadResourceResponse ReadResource(const std::string& type, DynamicValueView current,
                                    const std::string& privateData) const;
  PlanChangeResponse PlanResourceChange(const std::string& type, DynamicValueView prior,
                                        DynamicValueView proposed, DynamicValueView config,
                                        const std::string& priorPrivate) const;
  ApplyChangeResponse ApplyResourceChange(const std::string& type, DynamicValueView prior,
                                          DynamicValueView planned, DynamicValueView config,
                                          const std::string& plannedPrivate) const;
  ImportStateResponse ImportResourceState(const std::string& type, const std::string& id) const;
  ReadDataSourceResponse ReadDataSource(const std::string& type, DynamicValueView config) const;
  void Stop();
  // After Stop: how long the calls in flight may still run (Provider::stopGrace).
  std::chrono::seconds StopGrace() const;

  const Provider& Definition() const { return provider_; }

 private:
  std::shared_ptr<const Meta> meta() const;
  bool deferredConfiguration() const;
  // The resource type of a request; null (with an error in `diags`) when unknown.
  const ResourceEntry* entry(const std::string& type, Diagnostics& diags) const;
  const DataSourceEntry* dataSourceEntry(const std::string& type, Diagnostics& diags) const;

  Provider provider_;
  std::shared_ptr<const SchemaMap> settings_;
  Type settingsType_;
  std::map<std::string, std::shared_ptr<const ResourceEntry>> resources_;
  std::map<std::string, std::shared_ptr<const DataSourceEntry>> dataSources_;
  mutable std::mutex mu_;
  std::shared_ptr<const Meta> meta_;  // null until a Configure succeeded
  bool deferred_ = false;             // the last Configure had settings not yet known
};

}  // namespace sdk
