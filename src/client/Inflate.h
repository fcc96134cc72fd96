// Decompressing a reply body sent with Content-Encoding gzip or deflate. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace client {

// `in` inflated (gzip framing when `gzip`, zlib framing otherwise); what could be inflated is
// kept when the data breaks off. Nothing when the output would exceed `limit` bytes: inflating
// stops as soon as it does, so a small body that inflates without end costs bounded memory.
// `in` itself when the decompressor cannot be set up.
std::optional<std::string> inflateBody(const std::string& in, bool gzip, size_t limit);

}  // namespace client
