// gRPC's framing of messages on an HTTP/2 stream: each message is a 5-byte prefix (the
// compressed flag, then the length, big-endian) and the message bytes; the status travels in
// trailers, its message percent-encoded. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tfplugin/Rpc.h"

namespace tfplugin {

// The largest message the plugin takes or sends (Terraform's state of a large object is far
// smaller; gRPC's default of 4 MiB is not enough for some).
inline constexpr size_t kMaxMessageBytes = 256 * 1024 * 1024;
inline constexpr size_t kMessagePrefixBytes = 5;

// The prefix of an uncompressed message of `length` bytes.
std::string FramePrefix(size_t length);

// Appends `message` with its prefix (uncompressed) to `out`.
void AppendFramed(std::string_view message, std::string* out);

// The length a prefix at the start of `bytes` announces (bytes holds at least 5).
uint32_t FramedLength(std::string_view bytes);

// Splits the request bytes of one stream into messages. A compressed message, a flag that is
// neither 0 nor 1, a truncated message or more than `maxMessages` messages give an error status
// (`encoding` is the request's grpc-encoding header, "" when none).
RpcStatus SplitMessages(std::string_view bytes, std::string_view encoding, size_t maxMessages,
                        std::vector<std::string_view>* messages);

// The grpc-message form of a status message: bytes outside printable ASCII, and '%', as %XX.
std::string PercentEncode(std::string_view text);

}  // namespace tfplugin
