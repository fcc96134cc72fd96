/*
 * Makes text printable by walking it one character at a time. utf8::validSequence measures each
 * character, and shown turns it into its printable form by way of its code point. deviceText and
 * withoutControls share that walk, and only the first stops at a limit.
 */
#include "util/devicetext.h"

#include <cstdio>

#include "util/utf8.h"

namespace util {
namespace {

// The code point of a valid sequence of `n` bytes at `s`.
unsigned codePoint(std::string_view s, size_t n) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  if (n == 1) return b(0);
  // C2 9B gives (0x02 << 6) | 0x1B = 0x9B, a C1 control.
  if (n == 2) return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  if (n == 3) return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
}

bool isControl(unsigned cp) {
  if (cp == '\n' || cp == '\t') return false;
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

// The shown form of the character of `n` bytes at `s` (n == 0: an invalid byte).
std::string shown(std::string_view s, size_t n) {
  if (n == 0) return "\xEF\xBF\xBD";
  unsigned cp = codePoint(s, n);
  if (!isControl(cp)) return std::string(s.substr(0, n));
  // Control code points end at 0x9F, so the escape is six characters plus the terminator and fits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", cp);
  return buf;
}

}  // namespace

std::string deviceText(std::string_view text, size_t limit) {
  std::string out;
  out.reserve(text.size() < limit ? text.size() : limit);
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8::validSequence(text, i);
    std::string piece = shown(text.substr(i), n);
    // Counts the shown form, where ESC takes six bytes instead of one. The closing note comes on
    // top of `limit`: "abcdef" with limit 4 gives "abcd… (2 bytes more)".
    if (out.size() + piece.size() > limit) {
      out += "\xE2\x80\xA6 (" + std::to_string(text.size() - i) + " bytes more)";
      return out;
    }
    out += piece;
    i += n == 0 ? 1 : n;
  }
  return out;
}

std::string withoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8::validSequence(text, i);
    out += shown(text.substr(i), n);
    i += n == 0 ? 1 : n;
  }
  return out;
}

}  // namespace util
