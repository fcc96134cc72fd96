// Serve: runs the plugin process side of Terraform's plugin protocol 5 for one provider:
// the magic-cookie check, protocol negotiation, the listener (unix socket or loopback TCP),
// AutoMTLS, the handshake line, and the Provider, controller, stdio and health services.
// Returns the process exit status when the host stops the plugin.
#pragma once

#include "sdk/Provider.h"

namespace tfplugin {

struct ServeOpts {
  sdk::ProviderFunc ProviderFunc;
};

int Serve(const ServeOpts& opts);

}  // namespace tfplugin
