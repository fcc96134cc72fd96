// The plugin-process services besides the provider: the controller (the host's Shutdown ends
// the process) and the stdio stream (fd 1 output after the handshake, from the StdoutPump).
// Thread-safe: gRPC calls them from its threads; ShutdownSignal is shared with Serve.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "grpc_controller.grpc.pb.h"
#include "grpc_stdio.grpc.pb.h"
#include "tfplugin/StdoutPump.h"

namespace tfplugin {

// How the process is to end; set once (the first reason holds), and Serve waits for it, or polls
// fd() beside its listener:
//  - Shutdown: the host's Shutdown (or Ctrl-C in debug mode): the calls get a moment to end;
//  - Drain: SIGTERM, or the host is gone (the parent died, its connection closed): Stop first,
//    then the calls in flight end within the exchanges' limits, then the process exits.
class ShutdownSignal {
 public:
  enum class Ending { Shutdown, Drain };

  // `hostBound`: the process ends with its host (the plugin Terraform starts; not debug mode,
  // where hosts come and go).
  explicit ShutdownSignal(bool hostBound = false);
  ~ShutdownSignal();
  ShutdownSignal(const ShutdownSignal&) = delete;
  ShutdownSignal& operator=(const ShutdownSignal&) = delete;

  void trigger();  // Ending::Shutdown
  void drain();    // Ending::Drain
  // The host's connection closed: a drain for a process bound to its host, else nothing.
  void hostLeft();
  Ending wait();
  bool triggered() const { return triggered_.load(); }
  // Readable once triggered (an eventfd); -1 when none could be made.
  int fd() const { return fd_; }

 private:
  void set(Ending ending);

  const bool hostBound_;

  std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<bool> triggered_{false};
  int fd_ = -1;
  Ending ending_ = Ending::Shutdown;
};

class ControllerService final : public plugin::GRPCController::Service {
 public:
  explicit ControllerService(ShutdownSignal& signal) : signal_(signal) {}
  grpc::Status Shutdown(grpc::ServerContext* ctx, const plugin::Empty* req,
                        plugin::Empty* resp) override;

 private:
  ShutdownSignal& signal_;
};

// Streams fd 1 output on channel STDOUT. The stream ends with OK, when the host cancels it or
// when the plugin shuts down, never with another status (older hosts retry that in a loop).
// The host opens one stream per connection and holds it open until it closes the connection,
// so the last open stream ending without a shutdown of ours means the host has left
// (ShutdownSignal::hostLeft).
class StdioService final : public plugin::GRPCStdio::Service {
 public:
  StdioService(StdoutPump& pump, ShutdownSignal& signal) : pump_(pump), signal_(signal) {}
  grpc::Status StreamStdio(grpc::ServerContext* ctx, const google::protobuf::Empty* req,
                           grpc::ServerWriter<plugin::StdioData>* writer) override;

 private:
  StdoutPump& pump_;
  ShutdownSignal& signal_;
  std::atomic<int> open_{0};  // streams open now
};

}  // namespace tfplugin
