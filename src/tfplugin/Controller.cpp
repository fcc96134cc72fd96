#include "tfplugin/Controller.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace tfplugin {

ShutdownSignal::ShutdownSignal(bool hostBound)
    : hostBound_(hostBound), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ShutdownSignal::~ShutdownSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void ShutdownSignal::set(Ending ending) {
  std::lock_guard<std::mutex> lock(mu_);
  if (triggered_) return;
  ending_ = ending;
  triggered_ = true;
  cv_.notify_all();
  if (fd_ >= 0) {
    uint64_t one = 1;
    ssize_t written = ::write(fd_, &one, sizeof one);  // fails only on a full counter
    (void)written;
  }
}

void ShutdownSignal::trigger() { set(Ending::Shutdown); }
void ShutdownSignal::drain() { set(Ending::Drain); }

void ShutdownSignal::hostLeft() {
  if (hostBound_) drain();
}

ShutdownSignal::Ending ShutdownSignal::wait() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return triggered_.load(); });
  return ending_;
}

grpc::Status ControllerService::Shutdown(grpc::ServerContext*, const plugin::Empty*,
                                         plugin::Empty*) {
  signal_.trigger();
  return grpc::Status::OK;
}

grpc::Status StdioService::StreamStdio(grpc::ServerContext* ctx, const google::protobuf::Empty*,
                                       grpc::ServerWriter<plugin::StdioData>* writer) {
  StdoutPump::Subscription sub(pump_);
  ++open_;
  while (!ctx->IsCancelled() && !signal_.triggered()) {
    auto chunk = sub.next(std::chrono::milliseconds(100));
    if (!chunk) continue;
    plugin::StdioData data;
    data.set_channel(plugin::StdioData::STDOUT);
    data.set_data(std::move(*chunk));
    if (!writer->Write(data)) break;
  }
  // Ended by the host (cancelled, or the connection is gone), not by a shutdown of ours.
  bool hostEnded = !signal_.triggered();
  if (--open_ == 0 && hostEnded) signal_.hostLeft();
  return grpc::Status::OK;
}

}  // namespace tfplugin
