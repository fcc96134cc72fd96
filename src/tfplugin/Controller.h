// How the plugin process ends, and the controller service (the host's Shutdown ends the
// process). Thread-safe: the calls' threads use them; ShutdownSignal is shared with Serve and
// the event loop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "grpc_controller.pb.h"
#include "tfplugin/Rpc.h"

namespace tfplugin {

// How the process is to end; set once (the first reason holds), and the event loop polls fd()
// beside its listener:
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

class ControllerService final {
 public:
  explicit ControllerService(ShutdownSignal& signal) : signal_(signal) {}
  RpcStatus Shutdown(CallContext* ctx, const plugin::Empty* req, plugin::Empty* resp);

 private:
  ShutdownSignal& signal_;
};

}  // namespace tfplugin
