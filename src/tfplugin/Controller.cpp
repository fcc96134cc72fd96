#include "tfplugin/Controller.h"

#include <chrono>

namespace tfplugin {

void ShutdownSignal::trigger() {
  std::lock_guard<std::mutex> lock(mu_);
  triggered_ = true;
  cv_.notify_all();
}

void ShutdownSignal::wait() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return triggered_.load(); });
}

grpc::Status ControllerService::Shutdown(grpc::ServerContext*, const plugin::Empty*,
                                         plugin::Empty*) {
  signal_.trigger();
  return grpc::Status::OK;
}

grpc::Status StdioService::StreamStdio(grpc::ServerContext* ctx, const google::protobuf::Empty*,
                                       grpc::ServerWriter<plugin::StdioData>* writer) {
  StdoutPump::Subscription sub(pump_);
  while (!ctx->IsCancelled() && !signal_.triggered()) {
    auto chunk = sub.next(std::chrono::milliseconds(100));
    if (!chunk) continue;
    plugin::StdioData data;
    data.set_channel(plugin::StdioData::STDOUT);
    data.set_data(std::move(*chunk));
    if (!writer->Write(data)) break;
  }
  return grpc::Status::OK;
}

}  // namespace tfplugin
