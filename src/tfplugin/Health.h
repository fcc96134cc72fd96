// The health service the plugin protocol asks for: Check answers SERVING for the service
// "plugin" and for the whole server (""), NOT_FOUND for any other name. Watch is not served
// (UNIMPLEMENTED): no host uses it. A plain synchronous service, so gRPC starts no callback
// threads for it (its default health service would start one per two cores).
#pragma once

#include "grpc_health.grpc.pb.h"

namespace tfplugin {

class HealthService final : public grpc::health::v1::Health::Service {
 public:
  grpc::Status Check(grpc::ServerContext* context,
                     const grpc::health::v1::HealthCheckRequest* request,
                     grpc::health::v1::HealthCheckResponse* response) override;
};

}  // namespace tfplugin
