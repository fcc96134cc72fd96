// Serve: runs the plugin process side of Terraform's plugin protocol 5 for one provider:
// the magic-cookie check, protocol negotiation, the listener (unix socket or loopback TCP),
// AutoMTLS, the handshake line, and the Provider, controller, stdio and health services.
// Returns the process exit status when the host stops the plugin. SIGTERM, the death of the
// parent (the host) and the host's connection closing drain it instead: Stop, the calls in
// flight end within the exchanges' limits, then it returns (ShutdownSignal, Controller.h).
#pragma once

#include <functional>

#include "sdk/Provider.h"

namespace tfplugin {

struct ServeOpts {
  sdk::ProviderFunc ProviderFunc;
  // Runs once on the main thread right after the handshake line was written; none in the
  // release plugin (the test plugin starts its test hooks here).
  std::function<void()> AfterHandshake;
};

int Serve(const ServeOpts& opts);

}  // namespace tfplugin
