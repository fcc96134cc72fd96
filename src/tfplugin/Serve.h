// Serve: runs the plugin process side of Terraform's plugin protocol 5 for one provider:
// the magic-cookie check, protocol negotiation, the listener (unix socket or loopback TCP),
// AutoMTLS, the handshake line, and the Provider, controller, stdio and health services.
// Returns the process exit status when the host stops the plugin.
//
// Test hook: with FERROX_PLUGIN_TEST_STDOUT_FLOOD=N set, the process writes N bytes without a
// newline to its standard output 0.3 s after the handshake and then the line
// "[DEBUG] stdout flood of N bytes written" to standard error, so tests can show that such
// output never blocks anything.
#pragma once

#include "sdk/Provider.h"

namespace tfplugin {

struct ServeOpts {
  sdk::ProviderFunc ProviderFunc;
};

int Serve(const ServeOpts& opts);

}  // namespace tfplugin
