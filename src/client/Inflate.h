// Decompressing a reply body sent with Content-Encoding gzip or deflate. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace client {

// `in` inflated (gzip framing when `gzip`, zlib framing otherwise); what could be inflated is
// kept when the data breaks off, and inflating stops once the output exceeds `limit` bytes.
// `in` itself when the decompressor cannot be set up.
std::string inflateBody(const std::string& in, bool gzip, size_t limit);

}  // namespace client
