// The methods the plugin serves, by their gRPC path: every method of tfplugin5.Provider, the
// controller's Shutdown, the health service's Check, and the stdio stream. A method other than
// the stdio stream is a call: its one request message in, its answer (one message, or the
// messages of a server stream) and status out, run on a thread of its own (ServerLoop). The
// stdio stream is served by the event loop itself from the stdout pipe. Any other path is
// unknown (the transport answers UNIMPLEMENTED). Thread-safe: the table is fixed once built and
// the services are.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sdk/Server.h"
#include "tfplugin/Controller.h"
#include "tfplugin/Health.h"
#include "tfplugin/ProviderService.h"
#include "tfplugin/Rpc.h"
#include "tfplugin/Serve.h"

namespace tfplugin {

struct CallResult {
  RpcStatus status;
  std::vector<std::string> messages;  // serialised; none when the status is an error
};

struct Method {
  enum class Kind { Call, Stdio };
  Kind kind = Kind::Call;
  // A call: `body` holds the stream's request bytes and `message` the request message in it;
  // the method may free `body` once the message is parsed.
  std::function<CallResult(std::string& body, std::string_view message, CallContext& ctx)> run;
};

class Services {
 public:
  Services(sdk::ProviderServer& provider, ShutdownSignal& signal);
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The method at `path` ("/tfplugin5.Provider/GetSchema"); null when none is served there.
  const Method* find(std::string_view path) const;

 private:
  ProviderService provider_;
  ControllerService controller_;
  HealthService health_;
  std::unordered_map<std::string, Method> methods_;
};

// Builds the provider from the options; null (with `error` set to the complaint line) when its
// factory throws.
std::unique_ptr<sdk::ProviderServer> BuildProvider(const ServeOpts& opts, std::string* error);

}  // namespace tfplugin
