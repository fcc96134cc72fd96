// ProviderServer: the provider side of plugin protocol 5 without any transport. Each method
// takes and returns plain values (DynamicValue bytes in msgpack or JSON, diagnostics), so the
// gRPC layer only converts messages and the SDK can be tested in process.
// Thread safety: every method may be called concurrently; Configure swaps the client value
// atomically for later calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/Codec.h"
#include "sdk/Diagnostics.h"
#include "sdk/Provider.h"

namespace sdk {

// The protocol's schema form.
struct SchemaBlock;
struct SchemaAttribute {
  std::string name;
  std::string typeJson;  // "string", "number", ...
  std::string description;
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool sensitive = false;
};
struct NestedBlock {
  enum class Nesting { Invalid = 0, Single = 1, List = 2, Set = 3, Map = 4, Group = 5 };
  std::string typeName;
  std::shared_ptr<const SchemaBlock> block;
  Nesting nesting = Nesting::List;
  int64_t minItems = 0;
  int64_t maxItems = 0;
};
struct SchemaBlock {
  int64_t version = 0;
  std::vector<SchemaAttribute> attributes;  // sorted by name
  std::vector<NestedBlock> blockTypes;      // sorted by name
  std::string description;
};
struct ProtoSchema {
  int64_t version = 0;
  SchemaBlock block;
};

struct GetSchemaResponse {
  ProtoSchema provider;
  ProtoSchema providerMeta;
  std::map<std::string, ProtoSchema> resources;
  Diagnostics diags;
};
struct PrepareConfigResponse {
  std::optional<DynamicValue> prepared;
  Diagnostics diags;
};
struct UpgradeStateResponse {
  std::optional<DynamicValue> upgraded;
  Diagnostics diags;
};
struct ReadResourceResponse {
  std::optional<DynamicValue> newState;
  std::string privateData;
  Diagnostics diags;
};
struct PlanChangeResponse {
  std::optional<DynamicValue> planned;
  std::vector<AttributePath> requiresReplace;
  std::string plannedPrivate;
  Diagnostics diags;
  bool legacyTypeSystem = false;
};
struct ApplyChangeResponse {
  std::optional<DynamicValue> newState;
  std::string privateData;
  Diagnostics diags;
  bool legacyTypeSystem = false;
};

class ProviderServer {
 public:
  explicit ProviderServer(Provider provider);

  GetSchemaResponse GetSchema() const;
  PrepareConfigResponse PrepareProviderConfig(const DynamicValue& config) const;
  Diagnostics ValidateResourceTypeConfig(const std::string& type, const DynamicValue& config) const;
  Diagnostics ValidateDataSourceConfig(const std::string& type, const DynamicValue& config) const;
  UpgradeStateResponse UpgradeResourceState(
      const std::string& type, int64_t version, const std::string& rawJson,
      const std::map<std::string, std::string>& flatmap) const;
  Diagnostics Configure(const std::string& terraformVersion, const DynamicValue& config);
  ReadResourceResponse ReadResource(const std::string& type, const DynamicValue& current,
                                    const std::string& privateData) const;
  PlanChangeResponse PlanResourceChange(const std::string& type, const DynamicValue& prior,
                                        const DynamicValue& proposed, const DynamicValue& config,
                                        const std::string& priorPrivate) const;
  ApplyChangeResponse ApplyResourceChange(const std::string& type, const DynamicValue& prior,
                                          const DynamicValue& planned, const DynamicValue& config,
                                          const std::string& plannedPrivate) const;
  Diagnostics ImportResourceState(const std::string& type, const std::string& id) const;
  Diagnostics ReadDataSource(const std::string& type) const;
  void Stop();

  const Provider& Definition() const { return provider_; }

 private:
  std::shared_ptr<const Meta> meta() const;

  Provider provider_;
  mutable std::mutex mu_;
  std::shared_ptr<const Meta> meta_;
};

}  // namespace sdk
