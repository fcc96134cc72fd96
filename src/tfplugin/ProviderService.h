// The tfplugin5.Provider gRPC service: turns each request into a plain call on the SDK's
// ProviderServer and its answer back into the response message. Failures travel as error
// diagnostics with gRPC status OK; an exception escaping the SDK becomes such a diagnostic too.
// RPCs for features this provider has none of (functions, ephemeral resources, list
// resources, actions, identities) get the protocol's empty answer or an error diagnostic.
// ReadResource, PlanResourceChange and ApplyResourceChange free the bytes of their request's
// values once the SDK has decoded them: they take their request as non-const, the call's own.
// Thread-safe: the server calls every method concurrently; ProviderServer is thread-safe.
#pragma once

#include "sdk/Server.h"
#include "tfplugin/Rpc.h"
#include "tfplugin5.pb.h"

namespace tfplugin {

class ProviderService final {
 public:
  explicit ProviderService(sdk::ProviderServer& server) : server_(server) {}

  using Ctx = CallContext;
  using Status = RpcStatus;

  Status GetMetadata(Ctx*, const tfplugin5::GetMetadataMsg::Request*,
                     tfplugin5::GetMetadataMsg::Response*);
  Status GetSchema(Ctx*, const tfplugin5::GetProviderSchema::Request*,
                   tfplugin5::GetProviderSchema::Response*);
  Status PrepareProviderConfig(Ctx*, const tfplugin5::PrepareProviderConfig::Request*,
                               tfplugin5::PrepareProviderConfig::Response*);
  Status ValidateResourceTypeConfig(Ctx*, const tfplugin5::ValidateResourceTypeConfig::Request*,
                                    tfplugin5::ValidateResourceTypeConfig::Response*);
  Status ValidateDataSourceConfig(Ctx*, const tfplugin5::ValidateDataSourceConfig::Request*,
                                  tfplugin5::ValidateDataSourceConfig::Response*);
  Status UpgradeResourceState(Ctx*, const tfplugin5::UpgradeResourceState::Request*,
                              tfplugin5::UpgradeResourceState::Response*);
  Status GetResourceIdentitySchemas(Ctx*, const tfplugin5::GetResourceIdentitySchemas::Request*,
                                    tfplugin5::GetResourceIdentitySchemas::Response*);
  Status UpgradeResourceIdentity(Ctx*, const tfplugin5::UpgradeResourceIdentity::Request*,
                                 tfplugin5::UpgradeResourceIdentity::Response*);
  Status Configure(Ctx*, const tfplugin5::Configure::Request*, tfplugin5::Configure::Response*);
  Status ReadResource(Ctx*, tfplugin5::ReadResource::Request*, tfplugin5::ReadResource::Response*);
  Status PlanResourceChange(Ctx*, tfplugin5::PlanResourceChange::Request*,
                            tfplugin5::PlanResourceChange::Response*);
  Status ApplyResourceChange(Ctx*, tfplugin5::ApplyResourceChange::Request*,
                             tfplugin5::ApplyResourceChange::Response*);
  Status ImportResourceState(Ctx*, const tfplugin5::ImportResourceState::Request*,
                             tfplugin5::ImportResourceState::Response*);
  Status MoveResourceState(Ctx*, const tfplugin5::MoveResourceState::Request*,
                           tfplugin5::MoveResourceState::Response*);
  Status ReadDataSource(Ctx*, const tfplugin5::ReadDataSource::Request*,
                        tfplugin5::ReadDataSource::Response*);
  Status GenerateResourceConfig(Ctx*, const tfplugin5::GenerateResourceConfig::Request*,
                                tfplugin5::GenerateResourceConfig::Response*);
  Status ValidateEphemeralResourceConfig(Ctx*,
                                         const tfplugin5::ValidateEphemeralResourceConfig::Request*,
                                         tfplugin5::ValidateEphemeralResourceConfig::Response*);
  Status OpenEphemeralResource(Ctx*, const tfplugin5::OpenEphemeralResource::Request*,
                               tfplugin5::OpenEphemeralResource::Response*);
  Status RenewEphemeralResource(Ctx*, const tfplugin5::RenewEphemeralResource::Request*,
                                tfplugin5::RenewEphemeralResource::Response*);
  Status CloseEphemeralResource(Ctx*, const tfplugin5::CloseEphemeralResource::Request*,
                                tfplugin5::CloseEphemeralResource::Response*);
  Status ListResource(Ctx*, const tfplugin5::ListResource::Request*,
                      MessageWriter<tfplugin5::ListResource::Event>*);
  Status ValidateListResourceConfig(Ctx*, const tfplugin5::ValidateListResourceConfig::Request*,
                                    tfplugin5::ValidateListResourceConfig::Response*);
  Status GetFunctions(Ctx*, const tfplugin5::GetFunctions::Request*,
                      tfplugin5::GetFunctions::Response*);
  Status CallFunction(Ctx*, const tfplugin5::CallFunction::Request*,
                      tfplugin5::CallFunction::Response*);
  Status PlanAction(Ctx*, const tfplugin5::PlanAction::Request*, tfplugin5::PlanAction::Response*);
  Status InvokeAction(Ctx*, const tfplugin5::InvokeAction::Request*,
                      MessageWriter<tfplugin5::InvokeAction::Event>*);
  Status ValidateActionConfig(Ctx*, const tfplugin5::ValidateActionConfig::Request*,
                              tfplugin5::ValidateActionConfig::Response*);
  Status Stop(Ctx*, const tfplugin5::Stop::Request*, tfplugin5::Stop::Response*);

 private:
  sdk::ProviderServer& server_;
};

}  // namespace tfplugin
