// The health service the plugin protocol asks for: Check answers SERVING for the service
// "plugin" and for the whole server (""), NOT_FOUND for any other name. Watch is not served
// (UNIMPLEMENTED): no host uses it. Thread-safe.
#pragma once

#include "grpc_health.pb.h"
#include "tfplugin/Rpc.h"

namespace tfplugin {

class HealthService final {
 public:
  RpcStatus Check(CallContext* context, const grpc::health::v1::HealthCheckRequest* request,
                  grpc::health::v1::HealthCheckResponse* response);
};

}  // namespace tfplugin
