/*
 * Builds the provider and runs the gRPC server around it. InitGrpc comes first; StartGrpcServer
 * then creates the services, registers them and starts the server. With Connections::Handed,
 * ServeConnections accepts the sockets itself and passes them to the acceptor until the shutdown
 * signal is triggered. The returned GrpcServer owns its services, but the controller service keeps
 * a reference to the signal, which has to outlive it.
 */
#include "tfplugin/GrpcServer.h"

#include <grpc/grpc.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <thread>

#include "tfplugin/GrpcThreads.h"

namespace tfplugin {
namespace {

// 268,435,456 bytes, which still fits the int that the builder's setters take.
constexpr int kMaxMessageBytes = 256 * 1024 * 1024;

}  // namespace

void InitGrpc() {
  UseGrpcThreads();
  grpc_init();
}

std::unique_ptr<sdk::ProviderServer> BuildProvider(const ServeOpts& opts, std::string* error) {
  try {
    // The factory runs inside the try, so a std::exception it throws becomes the complaint line; a
    // throw of another type passes through to the caller.
    return std::make_unique<sdk::ProviderServer>(opts.ProviderFunc());
  } catch (const std::exception& e) {
    if (error) *error = std::string("cannot build the provider: ") + e.what();
    return nullptr;
  }
}

GrpcServer StartGrpcServer(const Listener& where,
                           const std::shared_ptr<grpc::ServerCredentials>& creds,
                           sdk::ProviderServer& provider, ShutdownSignal& signal, StdoutPump& pump,
                           Connections connections) {
  GrpcServer r;
  r.where = where;
  r.provider = std::make_unique<ProviderService>(provider);
  r.controller = std::make_unique<ControllerService>(signal);
  r.stdio = std::make_unique<StdioService>(pump, signal);
  r.health = std::make_unique<HealthService>();
  bool tcp = where.network == "tcp";
  // gRPC writes the bound port here during BuildAndStart, not when the listening port is added, so
  // the variable has to live until then and is read only afterwards.
  int port = 0;
  grpc::ServerBuilder builder;
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  builder.SetMaxSendMessageSize(kMaxMessageBytes);
  // One idle thread waits for calls; more are started while calls are in flight, and end after.
  builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, 1);
  if (connections == Connections::Handed) {
    r.acceptor = builder.experimental().AddExternalConnectionAcceptor(
        grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD, creds);
    tcp = false;  // the port is the plugin's listener's
  } else {
    builder.AddListeningPort(where.grpcAddress, creds, tcp ? &port : nullptr);
  }
  builder.RegisterService(r.provider.get());
  builder.RegisterService(r.controller.get());
  builder.RegisterService(r.stdio.get());
  builder.RegisterService(r.health.get());
  r.server = builder.BuildAndStart();
  // A port still at 0 means nothing was bound, and the server is dropped so that callers need to
  // test only for null. Otherwise the listener is rebuilt with the real port: asked for port 0 and
  // given 41234, it names 41234.
  if (r.server && tcp) {
    if (port == 0) {
      r.server.reset();
    } else {
      r.where = TcpListener(port);
    }
  }
  return r;
}

void ServeConnections(int listenFd, GrpcServer& running, ShutdownSignal& signal, int signalFd,
                      const std::function<bool(int signo)>& drains) {
  // A negative descriptor is skipped by poll.
  pollfd watched[3] = {{listenFd, POLLIN, 0}, {signal.fd(), POLLIN, 0}, {signalFd, POLLIN, 0}};
  int timeoutMs = signal.fd() >= 0 ? -1 : 100;  // without the signal's descriptor: look often
  while (!signal.triggered()) {
    int ready = ::poll(watched, 3, timeoutMs);
    if (ready < 0 && errno != EINTR) return;  // the caller waits for the signal instead
    signalfd_siginfo info;
    // The signal is handled before a connection that became ready in the same round. The continue
    // goes back to the triggered() test, and if the loop goes on, the untaken connection is still
    // there for the next poll.
    if (ready > 0 && (watched[2].revents & POLLIN) != 0 &&
        ::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (drains(static_cast<int>(info.ssi_signo))) signal.drain();
      continue;
    }
    if (ready <= 0 || (watched[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Gone before it was taken, or out of descriptors: a moment's pause, not a busy loop.
      if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters p;
    p.listener_fd = listenFd;
    p.fd = fd;
    // The acceptor takes over fd, so it is not closed here. It exists only when the server was
    // started with Connections::Handed, which makes that a precondition of this function.
    running.acceptor->HandleNewConnection(&p);
  }
}

}  // namespace tfplugin
