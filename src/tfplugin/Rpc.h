// What a served method sees of its call: the gRPC status it answers with (codes as gRPC numbers
// them), the call's context, and the writer of a server-streaming answer. The services take
// and return these; the transport (Http2Connection, ServerLoop) puts them on the wire.
// Values; a CallContext is shared between the call's thread and the event loop (atomic).
#pragma once

#include <google/protobuf/message_lite.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace tfplugin {

// gRPC's status codes (the numbers are the protocol's).
enum class RpcCode : int {
  Ok = 0,
  Cancelled = 1,
  Unknown = 2,
  InvalidArgument = 3,
  NotFound = 5,
  ResourceExhausted = 8,
  Unimplemented = 12,
  Internal = 13,
  Unavailable = 14,
};

struct RpcStatus {
  RpcCode code = RpcCode::Ok;
  std::string message;

  static RpcStatus OK() { return {}; }
  bool ok() const { return code == RpcCode::Ok; }
};

// One call being served. Cancelled once the host reset the stream or the connection ended.
class CallContext {
 public:
  bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  void Cancel() { cancelled_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> cancelled_{false};
};

// The messages of a server-streaming answer, in order, serialised; they are sent with the
// call's status when the method returns.
template <typename Message>
class MessageWriter {
 public:
  explicit MessageWriter(std::vector<std::string>& out) : out_(out) {}
  bool Write(const Message& message) {
    out_.push_back(message.SerializeAsString());
    return true;
  }

 private:
  std::vector<std::string>& out_;
};

}  // namespace tfplugin
