/*
 * Checks and repairs UTF-8 by looking at lead and continuation bytes. validSequence decides what
 * counts as one character, and sanitize and cutAt step through a text by its answer. Where it
 * answers 0, both go on by one byte, so their loops keep advancing.
 */
#include "util/utf8.h"

namespace util::utf8 {

size_t validSequence(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  if (c < 0x80) return 1;
  size_t len;
  // Bounds of the second byte, narrowed below to refuse overlong forms (after E0 and F0) and code
  // points above U+10FFFF (after F4).
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Has to come before the reads below, which do not check for the end of `s`.
  if (i + len > s.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return len;
}

std::string sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t n = validSequence(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view cutAt(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t end = 0;
  while (end < s.size()) {
    size_t n = validSequence(s, end);
    if (n == 0) n = 1;
    // With "aé" (3 bytes) and maxBytes 2, `end` stays at 1, because 1 + 2 passes the limit.
    if (end + n > maxBytes) break;
    end += n;
  }
  return s.substr(0, end);
}

}  // namespace util::utf8
