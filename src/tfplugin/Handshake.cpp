/*
 * Checks the host's cookie, reads its version offer and builds the one line of text that answers
 * it. No function keeps state: the version is a plain argument of HandshakeLine, which encodes the
 * certificate itself through RawBase64. Parsing of the offer is lenient, so a bad entry is noted
 * and skipped and does not stop the start-up.
 */
#include "tfplugin/Handshake.h"

#include <charconv>
#include <cstring>

namespace tfplugin {

bool HasMagicCookie(const char* value) {
  return value != nullptr && std::strcmp(value, kMagicCookieValue) == 0;
}

int NegotiateProtocolVersion(const char* offered, std::vector<std::string>* invalid) {
  if (offered == nullptr) return kProtocolVersion;
  std::string_view rest(offered);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    // Each pass cuts one entry off the front: "5, x,6" gives "5", " x" and "6", and only "x" lands
    // in `invalid`.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (entry.empty()) continue;
    int version = 0;
    auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), version);
    // from_chars stops at the first character that is no digit, so the end is compared too: "5a"
    // parses as 5 but is refused.
    if (ec != std::errc() || end != entry.data() + entry.size()) {
      if (invalid) invalid->emplace_back(entry);
      continue;
    }
  }
  // Only one version is served, so the answer is the same whether or not the host offers it.
  return kProtocolVersion;
}

std::string RawBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // char may be signed: without the uint8_t step a byte 0xFF would widen to 0xFFFFFFFF and
    // overwrite its neighbours' bits.
    uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                 uint32_t(uint8_t(bytes[i + 2]));
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  size_t left = bytes.size() - i;
  if (left == 1) {
    // Eight bits need two characters, the second padded with zero bits: 0xFF becomes "/w".
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (left == 2) {
    uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

std::string HandshakeLine(int version, std::string_view network, std::string_view address,
                          std::string_view certificateDer) {
  std::string line = "1|" + std::to_string(version) + "|";
  line.append(network);
  line += '|';
  line.append(address);
  line += "|grpc|";
  if (!certificateDer.empty()) line += RawBase64(certificateDer);
  line += '\n';
  return line;
}

}  // namespace tfplugin
