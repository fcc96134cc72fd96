// The plugin's gRPC server: the Provider, controller and stdio services on one listener, with
// the message limits. The one place where the plugin's gRPC server options are set, for the
// plugin (Serve) and the debug mode (ServeDebug) alike. Not thread-safe to start; the running
// server serves from gRPC's threads.
#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "sdk/Server.h"
#include "tfplugin/Controller.h"
#include "tfplugin/Health.h"
#include "tfplugin/Listener.h"
#include "tfplugin/ProviderService.h"
#include "tfplugin/Serve.h"
#include "tfplugin/StdoutPump.h"

namespace tfplugin {

// Time the services get to finish their calls after Shutdown (the host kills a plugin that has
// not exited 2 s after it).
constexpr auto kDrainTime = std::chrono::milliseconds(500);

// A started server with the services it holds and where it listens (a TCP listener names the
// port it bound).
struct GrpcServer {
  std::unique_ptr<ProviderService> provider;
  std::unique_ptr<ControllerService> controller;
  std::unique_ptr<StdioService> stdio;
  std::unique_ptr<HealthService> health;
  std::unique_ptr<grpc::Server> server;  // null when gRPC could not listen
  // Takes the connections the plugin accepts itself (Connections::Handed); null otherwise.
  std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> acceptor;
  Listener where;
};

// Who accepts the connections: gRPC, on a listener it binds (Listen), or the plugin, which
// listens before gRPC starts and hands each connection over (Handed, see ServeConnections).
enum class Connections { Listen, Handed };

// Once per process, before the first server: gRPC's library with the plugin's thread sizing
// (GrpcThreads.h).
// gRPC's library reference is never given back: its final teardown joins internal threads that
// may sleep for seconds, and the process ends right after serving anyway.
void InitGrpc();

// Builds the provider from the options; null (with `error` set to the complaint line) when its
// factory throws.
std::unique_ptr<sdk::ProviderServer> BuildProvider(const ServeOpts& opts, std::string* error);

// Starts the services (the health service answers "plugin" as serving) on `where` (TCP port
// 0: any free port), or, with Connections::Handed, for the connections given to its acceptor
// (`where` is then only recorded).
GrpcServer StartGrpcServer(const Listener& where,
                           const std::shared_ptr<grpc::ServerCredentials>& creds,
                           sdk::ProviderServer& provider, ShutdownSignal& signal, StdoutPump& pump,
                           Connections connections = Connections::Listen);

// Accepts the connections made to `listenFd` and hands each to the server's acceptor, on the
// calling thread, until `signal` is triggered. `signalFd` (-1: none) is a signalfd: a signal read
// from it for which `drains` holds drains the server (ShutdownSignal::drain).
void ServeConnections(int listenFd, GrpcServer& running, ShutdownSignal& signal, int signalFd,
                      const std::function<bool(int signo)>& drains);

}  // namespace tfplugin
