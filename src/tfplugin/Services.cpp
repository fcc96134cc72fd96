/*
 * Maps gRPC paths to Methods that the server can run without knowing their message types. unary()
 * and streaming() wrap a member function of a service in such a Method, and both pass through
 * callWith(), which parses the request, runs the function and checks the serialised answer. The
 * wrappers refer to service objects that Services owns, so the table is usable only while the
 * Services object lives. BuildProvider() stands apart: it turns an exception of the provider's
 * factory into an error text.
 */
#include "tfplugin/Services.h"

#include <exception>
#include <memory>
#include <type_traits>

#include "tfplugin/GrpcWire.h"

namespace tfplugin {

namespace {

// Parses the request, frees the request bytes, runs the method; `answer` adds the response
// messages. A response larger than the message limit is refused as gRPC would refuse it.
template <typename Request, typename Answer>
CallResult callWith(std::string& body, std::string_view message, Answer&& answer) {
  CallResult result;
  auto request = std::make_unique<Request>();
  if (!request->ParseFromArray(message.data(), static_cast<int>(message.size()))) {
    result.status = {RpcCode::Internal, "the request message does not parse"};
    return result;
  }
  // Swapping with an empty string gives the memory back, which clear() need not do. `message`
  // points into `body`, so it must not be used after this line.
  std::string().swap(body);
  result.status = answer(*request, result.messages);
  // A method may fail after it has written events; they are dropped and the status goes out alone.
  if (!result.status.ok()) result.messages.clear();
  for (const auto& m : result.messages) {
    // The limit holds for one message, not for their sum, and a message of exactly that size
    // passes. One that is too large discards the others too: if the second of three events exceeds
    // it, none of the three is sent.
    if (m.size() > kMaxMessageBytes) {
      result.messages.clear();
      result.status = {RpcCode::ResourceExhausted,
                       "the response message is larger than the limit of " +
                           std::to_string(kMaxMessageBytes) + " bytes"};
      // The clear() above has emptied the vector being walked, so the loop must stop here.
      break;
    }
  }
  return result;
}

// A method that takes its request as non-const may give up the request's parts (its values'
// bytes): the request is the call's own, parsed for it and dropped after it.
template <typename Service, typename MethodRequest, typename Response>
Method unary(Service& service,
             RpcStatus (Service::*method)(CallContext*, MethodRequest*, Response*)) {
  using Request = std::remove_const_t<MethodRequest>;
  return {Method::Kind::Call,
          [&service, method](std::string& body, std::string_view message, CallContext& ctx) {
            return callWith<Request>(
                body, message, [&](Request& request, std::vector<std::string>& out) {
                  Response response;
                  RpcStatus status = (service.*method)(&ctx, &request, &response);
                  if (status.ok()) out.push_back(response.SerializeAsString());
                  return status;
                });
          }};
}

template <typename Service, typename Request, typename Event>
Method streaming(Service& service, RpcStatus (Service::*method)(CallContext*, const Request*,
                                                                MessageWriter<Event>*)) {
  return {Method::Kind::Call,
          [&service, method](std::string& body, std::string_view message, CallContext& ctx) {
            return callWith<Request>(body, message,
                                     [&](const Request& request, std::vector<std::string>& out) {
                                       // Events are gathered in `out` and handed over with the
                                       // status once the method has returned, not while it runs.
                                       MessageWriter<Event> writer(out);
                                       return (service.*method)(&ctx, &request, &writer);
                                     });
          }};
}

}  // namespace

Services::Services(sdk::ProviderServer& provider, ShutdownSignal& signal)
    : provider_(provider), controller_(signal) {
  using P = ProviderService;
  // A reference, not a copy: the wrappers keep referring to the object passed to them.
  auto& p = provider_;
  const std::string pre = "/tfplugin5.Provider/";
  // StreamStdio has no function to run: a caller must look at the kind first, as calling the empty
  // `run` throws std::bad_function_call.
  methods_ = {
      {pre + "GetMetadata", unary(p, &P::GetMetadata)},
      {pre + "GetSchema", unary(p, &P::GetSchema)},
      {pre + "PrepareProviderConfig", unary(p, &P::PrepareProviderConfig)},
      {pre + "ValidateResourceTypeConfig", unary(p, &P::ValidateResourceTypeConfig)},
      {pre + "ValidateDataSourceConfig", unary(p, &P::ValidateDataSourceConfig)},
      {pre + "UpgradeResourceState", unary(p, &P::UpgradeResourceState)},
      {pre + "GetResourceIdentitySchemas", unary(p, &P::GetResourceIdentitySchemas)},
      {pre + "UpgradeResourceIdentity", unary(p, &P::UpgradeResourceIdentity)},
      {pre + "Configure", unary(p, &P::Configure)},
      {pre + "ReadResource", unary(p, &P::ReadResource)},
      {pre + "PlanResourceChange", unary(p, &P::PlanResourceChange)},
      {pre + "ApplyResourceChange", unary(p, &P::ApplyResourceChange)},
      {pre + "ImportResourceState", unary(p, &P::ImportResourceState)},
      {pre + "MoveResourceState", unary(p, &P::MoveResourceState)},
      {pre + "ReadDataSource", unary(p, &P::ReadDataSource)},
      {pre + "GenerateResourceConfig", unary(p, &P::GenerateResourceConfig)},
      {pre + "ValidateEphemeralResourceConfig", unary(p, &P::ValidateEphemeralResourceConfig)},
      {pre + "OpenEphemeralResource", unary(p, &P::OpenEphemeralResource)},
      {pre + "RenewEphemeralResource", unary(p, &P::RenewEphemeralResource)},
      {pre + "CloseEphemeralResource", unary(p, &P::CloseEphemeralResource)},
      {pre + "ListResource", streaming(p, &P::ListResource)},
      {pre + "ValidateListResourceConfig", unary(p, &P::ValidateListResourceConfig)},
      {pre + "GetFunctions", unary(p, &P::GetFunctions)},
      {pre + "CallFunction", unary(p, &P::CallFunction)},
      {pre + "PlanAction", unary(p, &P::PlanAction)},
      {pre + "InvokeAction", streaming(p, &P::InvokeAction)},
      {pre + "ValidateActionConfig", unary(p, &P::ValidateActionConfig)},
      {pre + "Stop", unary(p, &P::Stop)},
      {"/plugin.GRPCController/Shutdown", unary(controller_, &ControllerService::Shutdown)},
      {"/grpc.health.v1.Health/Check", unary(health_, &HealthService::Check)},
      {"/plugin.GRPCStdio/StreamStdio", Method{Method::Kind::Stdio, nullptr}},
  };
}

// Paths are matched whole and case-sensitively. The pointer stays good as long as this object,
// since the table does not change after the constructor; the threads of running calls rely on
// that.
const Method* Services::find(std::string_view path) const {
  auto it = methods_.find(std::string(path));
  return it == methods_.end() ? nullptr : &it->second;
}

std::unique_ptr<sdk::ProviderServer> BuildProvider(const ServeOpts& opts, std::string* error) {
  try {
    // The factory and the server's constructor both run inside the try, so a std::exception from
    // either gives null and the error text.
    return std::make_unique<sdk::ProviderServer>(opts.ProviderFunc());
  } catch (const std::exception& e) {
    if (error) *error = std::string("cannot build the provider: ") + e.what();
    return nullptr;
  }
}

}  // namespace tfplugin
