#include "tfplugin/GrpcServer.h"

#include <grpc/grpc.h>

#include <exception>

#include "tfplugin/GrpcThreads.h"

namespace tfplugin {
namespace {

constexpr int kMaxMessageBytes = 256 * 1024 * 1024;

}  // namespace

void InitGrpc() {
  UseGrpcThreads();
  grpc_init();
}

std::unique_ptr<sdk::ProviderServer> BuildProvider(const ServeOpts& opts, std::string* error) {
  try {
    return std::make_unique<sdk::ProviderServer>(opts.ProviderFunc());
  } catch (const std::exception& e) {
    if (error) *error = std::string("cannot build the provider: ") + e.what();
    return nullptr;
  }
}

GrpcServer StartGrpcServer(const Listener& where,
                           const std::shared_ptr<grpc::ServerCredentials>& creds,
                           sdk::ProviderServer& provider, ShutdownSignal& signal,
                           StdoutPump& pump) {
  GrpcServer r;
  r.where = where;
  r.provider = std::make_unique<ProviderService>(provider);
  r.controller = std::make_unique<ControllerService>(signal);
  r.stdio = std::make_unique<StdioService>(pump, signal);
  r.health = std::make_unique<HealthService>();
  bool tcp = where.network == "tcp";
  int port = 0;
  grpc::ServerBuilder builder;
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  builder.SetMaxSendMessageSize(kMaxMessageBytes);
  // One idle thread waits for calls; more are started while calls are in flight, and end after.
  builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, 1);
  builder.AddListeningPort(where.grpcAddress, creds, tcp ? &port : nullptr);
  builder.RegisterService(r.provider.get());
  builder.RegisterService(r.controller.get());
  builder.RegisterService(r.stdio.get());
  builder.RegisterService(r.health.get());
  r.server = builder.BuildAndStart();
  if (r.server && tcp) {
    if (port == 0) {
      r.server.reset();
    } else {
      r.where = TcpListener(port);
    }
  }
  return r;
}

}  // namespace tfplugin
