// The plugin's server: one event loop on the calling thread (epoll) over the listener, the
// host's connections (Http2Connection), the stdout pipe, the shutdown signal and a signalfd;
// each call runs on a thread of its own, started for it and ended with it, and its answer is
// handed back to the loop (an eventfd). So at idle the loop's thread is the server's only one.
// The one place where the serving is set up, for the plugin (Serve) and debug mode (ServeDebug).
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <functional>

#include "tfplugin/Controller.h"
#include "tfplugin/Services.h"

namespace tfplugin {

// Time the calls get to finish once the server closes (the host kills a plugin that has not
// exited 2 s after Shutdown).
constexpr auto kDrainTime = std::chrono::milliseconds(500);

struct ServerOptions {
  int listenFd = -1;       // listening, non-blocking; the loop closes it when the signal comes
  SSL_CTX* tls = nullptr;  // null: plaintext
  const Services* services = nullptr;
  ShutdownSignal* signal = nullptr;
  int stdoutFd = -1;  // the stdout pipe's read end (StdoutPipe); -1: none
  int signalFd = -1;  // a signalfd; a signal read from it for which `drains` holds drains
  std::function<bool(int signo)> drains;
  // Called once on the loop's thread when the signal comes, after the listener is closed and
  // the stdio streams ended: how long the calls in flight may still take before the server
  // closes (then they get kDrainTime more).
  std::function<std::chrono::milliseconds(ShutdownSignal::Ending)> onEnding;
};

// Serves until the signal comes and the server has closed; returns the number of calls still
// running then (their threads go on: what they use must not be destroyed).
int RunServer(const ServerOptions& options);

}  // namespace tfplugin
