/*
 * Translates between tfplugin5 messages and calls on the SDK server: a handler decodes its
 * request, makes one call on server_ and encodes the answer, with the diagnostics added last.
 * Handlers that reach the SDK do this in a lambda run by Guarded, or by GuardedWithValues, which
 * adds the memory trimming; Stop catches for itself, because its response carries a plain error
 * string. Handlers for features the provider lacks write a fixed answer directly, outside the
 * guard. The service holds nothing between calls but the reference server_, so whatever one RPC
 * leaves for a later one lives in the SDK server.
 */
#include "tfplugin/ProviderService.h"

#include <malloc.h>

#include <exception>
#include <string>

#include "sdk/InternalError.h"
#include "tfplugin/Convert.h"

namespace tfplugin {

namespace {

using Status = RpcStatus;

// Runs `body`; an exception it lets out becomes an internal-error diagnostic in a cleared
// response.
template <typename Response, typename Body>
Status Guarded(const char* rpc, Response* resp, Body&& body) {
  // The body returns nothing and fills `resp` through its captures; both lambdas here supply the
  // status, so a caught exception and a normal end look alike to the transport.
  return sdk::CatchInternal(
      rpc,
      [&] {
        body();
        return Status::OK();
      },
      [&](sdk::Diagnostics fault) {
        // The body may throw after it has filled part of the response, for instance when
        // PlanResourceChange has written planned_state and encoding a path then fails. Without the
        // Clear the host would get that partial answer beside the error.
        resp->Clear();
        AddDiagnostics(fault, resp->mutable_diagnostics());
        return Status::OK();
      });
}

// After an RPC that carried large values (a block of thousands of entries), gives the memory
// its decoding freed back to the system. Each call's thread allocates from an arena of the
// allocator's, and memory one RPC freed stays reserved in that arena: without this, the peaks of
// large RPCs that ran on different threads would add up instead of taking turns.
// (The request's size is taken first: the body may free the request's values once decoded.)
template <typename Request, typename Response, typename Body>
Status GuardedWithValues(const char* rpc, const Request& req, Response* resp, Body&& body) {
  // 1 MiB (1,048,576 bytes), compared with request and response together: 700,000 + 400,000 bytes
  // trims, 600,000 + 400,000 does not. Small calls thus skip the cost of walking the heap.
  constexpr size_t kLarge = size_t{1} << 20;
  const size_t requestBytes = req.ByteSizeLong();
  // Guarded turns an exception into a diagnostic rather than passing it on, so a failed call still
  // reaches the size check below. Its response was cleared by then, which leaves the request's
  // size to decide.
  Status status = Guarded(rpc, resp, std::forward<Body>(body));
  // The argument 0 asks the allocator to keep no extra free space at the top of the heap. The
  // response is still in use here, so its own memory is not part of what is given back.
  if (requestBytes + resp->ByteSizeLong() >= kLarge) malloc_trim(0);
  return status;
}

// Builds the error shared by the handlers of absent features. With kind "action type" and name
// "reboot" the texts are: Unknown action type, and: The provider has no action type "reboot". The
// kind therefore has to read well in the middle of a sentence.
sdk::Diagnostics unknownKind(const char* kind, const std::string& name) {
  return sdk::Error(std::string("Unknown ") + kind,
                    std::string("The provider has no ") + kind + " \"" + name + "\".");
}

// Copies the protobuf map into an ordered std::map, the form the SDK call takes. A raw state
// without flatmap entries gives an empty map.
std::map<std::string, std::string> flatmapOf(const tfplugin5::RawState& raw) {
  return {raw.flatmap().begin(), raw.flatmap().end()};
}

// The schema is the same in every process of one Terraform command (it depends only on the
// provider's code and the environment, which the command gives each process alike), so
// Terraform may use the schema of its first process in the later ones instead of asking each
// again: an apply starts the provider four times.
void announceCapabilities(tfplugin5::ServerCapabilities* capabilities) {
  // GetMetadata and GetSchema both go through here, so the host is told the same capabilities
  // whichever of the two it asks.
  capabilities->set_get_provider_schema_optional(true);
}

}  // namespace

// Lists type names straight from the provider's definition, without asking the SDK to build a
// schema; GetSchema is the call that carries the schemas.
Status ProviderService::GetMetadata(Ctx*, const tfplugin5::GetMetadataMsg::Request*,
                                    tfplugin5::GetMetadataMsg::Response* resp) {
  return Guarded("GetMetadata", resp, [&] {
    announceCapabilities(resp->mutable_server_capabilities());
    for (const auto& [name, _] : server_.Definition().resources)
      resp->add_resources()->set_type_name(name);
    for (const auto& [name, _] : server_.Definition().dataSources)
      resp->add_data_sources()->set_type_name(name);
  });
}

Status ProviderService::GetSchema(Ctx*, const tfplugin5::GetProviderSchema::Request*,
                                  tfplugin5::GetProviderSchema::Response* resp) {
  return Guarded("GetSchema", resp, [&] {
    sdk::GetSchemaResponse s = server_.GetSchema();
    ToProto(s.provider, resp->mutable_provider());
    ToProto(s.providerMeta, resp->mutable_provider_meta());
    auto& resources = *resp->mutable_resource_schemas();
    // operator[] inserts an empty message under the name and ToProto fills it in place, so no
    // finished schema is copied into the map.
    for (const auto& [name, schema] : s.resources) ToProto(schema, &resources[name]);
    auto& dataSources = *resp->mutable_data_source_schemas();
    for (const auto& [name, schema] : s.dataSources) ToProto(schema, &dataSources[name]);
    announceCapabilities(resp->mutable_server_capabilities());
    // Diagnostics are added to whatever schemas were returned; they do not replace them.
    AddDiagnostics(s.diags, resp->mutable_diagnostics());
  });
}

Status ProviderService::PrepareProviderConfig(Ctx*,
                                              const tfplugin5::PrepareProviderConfig::Request* req,
                                              tfplugin5::PrepareProviderConfig::Response* resp) {
  return GuardedWithValues("PrepareProviderConfig", *req, resp, [&] {
    sdk::PrepareConfigResponse r = server_.PrepareProviderConfig(FromProto(req->config()));
    // Calling mutable_prepared_config() would already mark the field as present, so it is reached
    // only when the SDK returned a config. Otherwise the field stays unset and the diagnostics
    // speak alone.
    if (r.prepared) ToProto(std::move(r.prepared), resp->mutable_prepared_config());
    AddDiagnostics(r.diags, resp->mutable_diagnostics());
  });
}

Status ProviderService::ValidateResourceTypeConfig(
    Ctx*, const tfplugin5::ValidateResourceTypeConfig::Request* req,
    tfplugin5::ValidateResourceTypeConfig::Response* resp) {
  return GuardedWithValues("ValidateResourceTypeConfig", *req, resp, [&] {
    // The answer consists of diagnostics alone: when the SDK returns none, the response stays
    // empty and the configuration counts as valid.
    AddDiagnostics(server_.ValidateResourceTypeConfig(req->type_name(), FromProto(req->config())),
                   resp->mutable_diagnostics());
  });
}

Status ProviderService::ValidateDataSourceConfig(
    Ctx*, const tfplugin5::ValidateDataSourceConfig::Request* req,
    tfplugin5::ValidateDataSourceConfig::Response* resp) {
  return GuardedWithValues("ValidateDataSourceConfig", *req, resp, [&] {
    AddDiagnostics(server_.ValidateDataSourceConfig(req->type_name(), FromProto(req->config())),
                   resp->mutable_diagnostics());
  });
}

Status ProviderService::UpgradeResourceState(Ctx*,
                                             const tfplugin5::UpgradeResourceState::Request* req,
                                             tfplugin5::UpgradeResourceState::Response* resp) {
  return GuardedWithValues("UpgradeResourceState", *req, resp, [&] {
    // Both encodings of the stored state are handed over, JSON and the older flatmap, and the SDK
    // picks the one to use. The one the host did not send arrives empty.
    sdk::UpgradeStateResponse r = server_.UpgradeResourceState(
        req->type_name(), req->version(), req->raw_state().json(), flatmapOf(req->raw_state()));
    // Unlike prepared_config, this field is set unconditionally, so upgraded_state is present even
    // beside errors.
    ToProto(std::move(r.upgraded), resp->mutable_upgraded_state());
    AddDiagnostics(r.diags, resp->mutable_diagnostics());
  });
}

Status ProviderService::GetResourceIdentitySchemas(
    Ctx*, const tfplugin5::GetResourceIdentitySchemas::Request*,
    tfplugin5::GetResourceIdentitySchemas::Response*) {
  return Status::OK();  // no resource type has an identity schema: the empty map
}

Status ProviderService::UpgradeResourceIdentity(
    Ctx*, const tfplugin5::UpgradeResourceIdentity::Request* req,
    tfplugin5::UpgradeResourceIdentity::Response* resp) {
  AddDiagnostics(sdk::Error("Resource identity not supported",
                            "The resource type \"" + req->type_name() +
                                "\" has no identity schema, so there is no identity to upgrade."),
                 resp->mutable_diagnostics());
  return Status::OK();
}

Status ProviderService::Configure(Ctx*, const tfplugin5::Configure::Request* req,
                                  tfplugin5::Configure::Response* resp) {
  // Uses plain Guarded: the request is not measured and no trim follows, whatever the size of the
  // configuration.
  return Guarded("Configure", resp, [&] {
    AddDiagnostics(server_.Configure(req->terraform_version(), FromProto(req->config())),
                   resp->mutable_diagnostics());
  });
}

Status ProviderService::ReadResource(Ctx*, tfplugin5::ReadResource::Request* req,
                                     tfplugin5::ReadResource::Response* resp) {
  return GuardedWithValues("ReadResource", *req, resp, [&] {
    // GivenFromProto consumes the value it decodes, so nothing after this call may read
    // current_state from the request. The type name and the private data are separate fields and
    // stay intact.
    sdk::ReadResourceResponse r = server_.ReadResource(
        req->type_name(), GivenFromProto(req->mutable_current_state()), req->private_());
    // The state is moved out of `r`, which is why later lines use only its other members. Keep any
    // new use of r.newState above this one.
    ToProto(std::move(r.newState), resp->mutable_new_state());
    resp->set_private_(r.privateData);
    AddDiagnostics(r.diags, resp->mutable_diagnostics());
  });
}

Status ProviderService::PlanResourceChange(Ctx*, tfplugin5::PlanResourceChange::Request* req,
                                           tfplugin5::PlanResourceChange::Response* resp) {
  return GuardedWithValues("PlanResourceChange", *req, resp, [&] {
    // C++ does not fix the order in which these arguments are evaluated. That is harmless because
    // each GivenFromProto consumes a different field; decoding one field twice here would not be.
    sdk::PlanChangeResponse r =
        server_.PlanResourceChange(req->type_name(), GivenFromProto(req->mutable_prior_state()),
                                   GivenFromProto(req->mutable_proposed_new_state()),
                                   GivenFromProto(req->mutable_config()), req->prior_private());
    ToProto(std::move(r.planned), resp->mutable_planned_state());
    // One entry for each attribute path whose change forces replacement; an empty list lets
    // Terraform plan an update in place.
    for (const auto& path : r.requiresReplace) ToProto(path, resp->add_requires_replace());
    // Terraform hands these bytes back as planned_private in ApplyResourceChange, which is how the
    // plan passes data to the apply.
    resp->set_planned_private(r.plannedPrivate);
    // When this is set, Terraform tolerates certain inconsistencies between configuration, plan
    // and result that it would otherwise report as provider errors.
    resp->set_legacy_type_system(r.legacyTypeSystem);
    AddDiagnostics(r.diags, resp->mutable_diagnostics());
  });
}

Status ProviderService::ApplyResourceChange(Ctx*, tfplugin5::ApplyResourceChange::Request* req,
                                            tfplugin5::ApplyResourceChange::Response* resp) {
  return GuardedWithValues("ApplyResourceChange", *req, resp, [&] {
    // As in the plan, all three values are consumed by decoding, so the body must take everything
    // it needs from them through this one call.
    sdk::ApplyChangeResponse r =
        server_.ApplyResourceChange(req->type_name(), GivenFromProto(req->mutable_prior_state()),
                                    GivenFromProto(req->mutable_planned_state()),
                                    GivenFromProto(req->mutable_config()), req->planned_private());
    // Set whether or not r.diags holds errors, so an apply that the SDK reports as failed can
    // still tell Terraform what state the resource was left in.
    ToProto(std::move(r.newState), resp->mutable_new_state());
    // Terraform stores these bytes with the state and sends them back as private in ReadResource
    // and as prior_private in PlanResourceChange.
    resp->set_private_(r.privateData);
    resp->set_legacy_type_system(r.legacyTypeSystem);
    AddDiagnostics(r.diags, resp->mutable_diagnostics());
  });
}

Status ProviderService::ImportResourceState(Ctx*,
                                            const tfplugin5::ImportResourceState::Request* req,
                                            tfplugin5::ImportResourceState::Response* resp) {
  return GuardedWithValues("ImportResourceState", *req, resp, [&] {
    sdk::ImportStateResponse r = server_.ImportResourceState(req->type_name(), req->id());
    // One id may yield several resources, each with its own type name. The loop variable is a
    // non-const reference because the state is moved out of each element.
    for (auto& imported : r.imported) {
      tfplugin5::ImportResourceState::ImportedResource* out = resp->add_imported_resources();
      out->set_type_name(imported.typeName);
      ToProto(std::move(imported.state), out->mutable_state());
      out->set_private_(imported.privateData);
    }
    AddDiagnostics(r.diags, resp->mutable_diagnostics());
  });
}

Status ProviderService::MoveResourceState(Ctx*, const tfplugin5::MoveResourceState::Request* req,
                                          tfplugin5::MoveResourceState::Response* resp) {
  // The error names both types, since a move can start from a type that belongs to another
  // provider.
  AddDiagnostics(sdk::Error("Moving resource state not supported",
                            "The provider cannot move state of \"" + req->source_type_name() +
                                "\" to the resource type \"" + req->target_type_name() + "\"."),
                 resp->mutable_diagnostics());
  return Status::OK();
}

Status ProviderService::ReadDataSource(Ctx*, const tfplugin5::ReadDataSource::Request* req,
                                       tfplugin5::ReadDataSource::Response* resp) {
  return GuardedWithValues("ReadDataSource", *req, resp, [&] {
    // The request is const here, so FromProto leaves the config in it untouched. A data source has
    // no private data, and only state and diagnostics go back.
    sdk::ReadDataSourceResponse r =
        server_.ReadDataSource(req->type_name(), FromProto(req->config()));
    ToProto(std::move(r.state), resp->mutable_state());
    AddDiagnostics(r.diags, resp->mutable_diagnostics());
  });
}

Status ProviderService::GenerateResourceConfig(
    Ctx*, const tfplugin5::GenerateResourceConfig::Request* req,
    tfplugin5::GenerateResourceConfig::Response* resp) {
  AddDiagnostics(
      sdk::Error("Configuration generation not supported",
                 "The provider does not generate configuration for the resource type \"" +
                     req->type_name() + "\"."),
      resp->mutable_diagnostics());
  return Status::OK();
}

Status ProviderService::ValidateEphemeralResourceConfig(
    Ctx*, const tfplugin5::ValidateEphemeralResourceConfig::Request* req,
    tfplugin5::ValidateEphemeralResourceConfig::Response* resp) {
  AddDiagnostics(unknownKind("ephemeral resource type", req->type_name()),
                 resp->mutable_diagnostics());
  return Status::OK();
}

Status ProviderService::OpenEphemeralResource(Ctx*,
                                              const tfplugin5::OpenEphemeralResource::Request* req,
                                              tfplugin5::OpenEphemeralResource::Response* resp) {
  AddDiagnostics(unknownKind("ephemeral resource type", req->type_name()),
                 resp->mutable_diagnostics());
  return Status::OK();
}

// OpenEphemeralResource never opens anything, so there is nothing to renew or close; both calls
// repeat the same error for the type they are given.
Status ProviderService::RenewEphemeralResource(
    Ctx*, const tfplugin5::RenewEphemeralResource::Request* req,
    tfplugin5::RenewEphemeralResource::Response* resp) {
  AddDiagnostics(unknownKind("ephemeral resource type", req->type_name()),
                 resp->mutable_diagnostics());
  return Status::OK();
}

Status ProviderService::CloseEphemeralResource(
    Ctx*, const tfplugin5::CloseEphemeralResource::Request* req,
    tfplugin5::CloseEphemeralResource::Response* resp) {
  AddDiagnostics(unknownKind("ephemeral resource type", req->type_name()),
                 resp->mutable_diagnostics());
  return Status::OK();
}

Status ProviderService::ListResource(Ctx*, const tfplugin5::ListResource::Request* req,
                                     MessageWriter<tfplugin5::ListResource::Event>* writer) {
  tfplugin5::ListResource::Event event;
  // A streaming answer has no response message to hold diagnostics, so the error travels in an
  // event. With no event at all, the host would see an empty list that succeeded.
  AddDiagnostics(unknownKind("list resource type", req->type_name()), event.mutable_diagnostic());
  // Write serialises the event at once, so the diagnostic has to be in it beforehand.
  writer->Write(event);
  return Status::OK();
}

Status ProviderService::ValidateListResourceConfig(
    Ctx*, const tfplugin5::ValidateListResourceConfig::Request* req,
    tfplugin5::ValidateListResourceConfig::Response* resp) {
  AddDiagnostics(unknownKind("list resource type", req->type_name()), resp->mutable_diagnostics());
  return Status::OK();
}

Status ProviderService::GetFunctions(Ctx*, const tfplugin5::GetFunctions::Request*,
                                     tfplugin5::GetFunctions::Response*) {
  return Status::OK();  // no functions: the empty map
}

Status ProviderService::CallFunction(Ctx*, const tfplugin5::CallFunction::Request* req,
                                     tfplugin5::CallFunction::Response* resp) {
  // Function calls report failure in an error message of their own instead of in a diagnostics
  // list.
  resp->mutable_error()->set_text("The provider has no function \"" + req->name() + "\".");
  return Status::OK();
}

Status ProviderService::PlanAction(Ctx*, const tfplugin5::PlanAction::Request* req,
                                   tfplugin5::PlanAction::Response* resp) {
  AddDiagnostics(unknownKind("action type", req->action_type()), resp->mutable_diagnostics());
  return Status::OK();
}

Status ProviderService::InvokeAction(Ctx*, const tfplugin5::InvokeAction::Request* req,
                                     MessageWriter<tfplugin5::InvokeAction::Event>* writer) {
  tfplugin5::InvokeAction::Event event;
  // The diagnostics sit in the completed event, so this single event both ends the action and says
  // why it failed.
  AddDiagnostics(unknownKind("action type", req->action_type()),
                 event.mutable_completed()->mutable_diagnostics());
  writer->Write(event);
  return Status::OK();
}

Status ProviderService::ValidateActionConfig(Ctx*,
                                             const tfplugin5::ValidateActionConfig::Request* req,
                                             tfplugin5::ValidateActionConfig::Response* resp) {
  AddDiagnostics(unknownKind("action type", req->type_name()), resp->mutable_diagnostics());
  return Status::OK();
}

// Cannot use Guarded, which needs a diagnostics list in the response. An error field left empty
// tells the host that stopping worked.
Status ProviderService::Stop(Ctx*, const tfplugin5::Stop::Request*,
                             tfplugin5::Stop::Response* resp) {
  try {
    server_.Stop();
  } catch (const std::exception& e) {
    resp->set_error(e.what());
  } catch (...) {
    // Something thrown that is not a std::exception has no text to pass on, so a fixed one keeps
    // the error field from being empty.
    resp->set_error("stop failed unexpectedly");
  }
  return Status::OK();
}

}  // namespace tfplugin
