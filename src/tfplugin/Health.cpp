/*
 * Judges health by the requested name alone; the state of running calls plays no part, so SERVING
 * says only that the plugin answers.
 */
#include "tfplugin/Health.h"

namespace tfplugin {

RpcStatus HealthService::Check(CallContext*, const grpc::health::v1::HealthCheckRequest* request,
                               grpc::health::v1::HealthCheckResponse* response) {
  if (!request->service().empty() && request->service() != "plugin") {
    return {RpcCode::NotFound, "unknown service"};
  }
  response->set_status(grpc::health::v1::HealthCheckResponse::SERVING);
  return RpcStatus::OK();
}

}  // namespace tfplugin
