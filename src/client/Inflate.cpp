/*
 * Inflates a body held in memory through a 16 KiB stack buffer, checking the collected output
 * against the limit after each chunk.
 */
#include "client/Inflate.h"

#include <zlib.h>

namespace client {

std::optional<std::string> inflateBody(const std::string& in, bool gzip, size_t limit) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib expect gzip framing.
  if (inflateInit2(&zs, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) return in;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[16384];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    if (out.size() > limit) {
      inflateEnd(&zs);
      return std::nullopt;
    }
  } while (rc == Z_OK);
  inflateEnd(&zs);
  return out;
}

}  // namespace client
