/*
 * Encodes and splits gRPC's length-prefixed messages and escapes status text. FramePrefix writes
 * the length that FramedLength reads back; SplitMessages walks a request buffer with it and
 * returns views into that buffer, so the bytes must outlive them.
 */
#include "tfplugin/GrpcWire.h"

namespace tfplugin {

std::string FramePrefix(size_t length) {
  // The length field has 32 bits. A length of 300 (0x12C) gives the bytes 0, 0, 0, 1, 0x2C, the
  // first being the flag.
  const auto n = static_cast<uint32_t>(length);
  return {0, static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}

void AppendFramed(std::string_view message, std::string* out) {
  out->append(FramePrefix(message.size()));
  out->append(message);
}

uint32_t FramedLength(std::string_view bytes) {
  // The step through unsigned char matters: where char is signed, a byte of 0x80 or more would
  // sign-extend over the higher bytes of the length.
  auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  return at(1) << 24 | at(2) << 16 | at(3) << 8 | at(4);
}

RpcStatus SplitMessages(std::string_view bytes, std::string_view encoding, size_t maxMessages,
                        std::vector<std::string_view>* messages) {
  while (!bytes.empty()) {
    if (bytes.size() < kMessagePrefixBytes)
      return {RpcCode::Internal, "the request ends inside a message prefix"};
    const auto flag = static_cast<unsigned char>(bytes[0]);
    if (flag == 1) {
      if (encoding.empty() || encoding == "identity")
        return {RpcCode::Internal, "a compressed message without a grpc-encoding"};
      return {RpcCode::Unimplemented,
              "compressed messages (" + std::string(encoding) + ") are not supported"};
    }
    if (flag != 0) return {RpcCode::Internal, "a message prefix with an unknown flag"};
    const uint32_t length = FramedLength(bytes);
    if (length > kMaxMessageBytes)
      return {RpcCode::ResourceExhausted, "the request message is larger than the limit of " +
                                              std::to_string(kMaxMessageBytes) + " bytes"};
    // The subtraction cannot wrap, because the size was found to be at least 5 above.
    if (bytes.size() - kMessagePrefixBytes < length)
      return {RpcCode::Internal, "the request ends inside a message"};
    // Tested before adding, so entries already in the vector count towards the limit.
    if (messages->size() == maxMessages)
      return {RpcCode::Internal, "more request messages than the method takes"};
    messages->push_back(bytes.substr(kMessagePrefixBytes, length));
    bytes.remove_prefix(kMessagePrefixBytes + length);
  }
  return RpcStatus::OK();
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Space stays as it is, while "50%" followed by a newline becomes "50%25%0A".
    if (b >= 0x20 && b <= 0x7e && b != '%') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    }
  }
  return out;
}

}  // namespace tfplugin
