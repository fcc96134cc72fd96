/*
 * Holds the non-template half of the JSON codec, which the record templates call for text, keys
 * and parsing. Encoding passes every key and string value through appendString. Decoding starts in
 * parseDocument, which measures the nesting, repairs the text and only then builds the tree; the
 * templates walk that tree with keyEquals to find fields and kindOf to word mismatches. Failures
 * of the parser come back as Error values, and the functions share no mutable state.
 */
#include "client/wire.h"

#include "util/utf8.h"

namespace client::wire {

// The loop header has no increment: each path moves i itself, by a whole sequence or by one byte.
// The unsigned copy matters, since a signed char would make bytes from 0x80 up negative and break
// the comparisons and the hex lookup.
void appendString(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t n = util::utf8::validSequence(text, i);
      if (n == 0) {
        out += "\\ufffd";
        // Stepping a single byte gives each bad byte its own replacement and lets a valid
        // character right after it survive.
        ++i;
        continue;
      }
      std::string_view seq = text.substr(i, n);
      // U+2028 and U+2029 are legal in JSON, but JavaScript has treated them as line ends, so they
      // are escaped.
      if (seq == "\xE2\x80\xA8") {
        out += "\\u2028";
      } else if (seq == "\xE2\x80\xA9") {
        out += "\\u2029";
      } else {
        out.append(seq);
      }
      i += n;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

// Folding covers ASCII letters only, so other bytes must match exactly and equal lengths are
// required in both modes.
bool keyEquals(std::string_view a, std::string_view b, bool foldCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (foldCase) {
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    }
    if (x != y) return false;
  }
  return true;
}

// The final "null" is a fallback; decodeRecord and decodeValue accept null before they ask for a
// kind.
std::string kindOf(const nlohmann::json& v) {
  if (v.is_object()) return "object";
  if (v.is_array()) return "array";
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  if (v.is_number()) return "number";
  return "null";
}

// Counts openers without pairing bracket types, because the parser rejects mismatches itself. 64
// nested arrays pass and the 65th opener returns true at once.
bool nestedTooDeeply(std::string_view text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        // The character after a backslash is skipped, so the quote in \" does not end the string.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<Error> parseDocument(std::string_view text, nlohmann::json& out) {
  if (nestedTooDeeply(text)) {
    return Error{"the JSON input is nested more than " + std::to_string(kMaxDepth) +
                 " levels deep"};
  }
  // Invalid UTF-8 inside strings is repaired rather than refused.
  std::string repaired = util::utf8::sanitize(text);
  try {
    out = nlohmann::json::parse(repaired);
  } catch (const nlohmann::json::parse_error& e) {
    // The message names one character at most: a reply's text (which may carry anything the
    // device sent) never reaches the diagnostic lines through it.
    size_t at = e.byte == 0 ? 0 : e.byte - 1;
    // The parser's byte count starts at 1: for {"a":x} it reports 6, so at is 5, the x. When
    // nothing but white space remains from there, the input counts as cut short.
    if (at >= repaired.size() || repaired.find_first_not_of(" \t\r\n", at) == std::string::npos) {
      return Error{"unexpected end of JSON input"};
    }
    unsigned char c = static_cast<unsigned char>(repaired[at]);
    std::string shown;
    if (c >= 0x20 && c < 0x7F) {
      shown = c == '\'' ? std::string("\\'") : std::string(1, static_cast<char>(c));
    } else {
      static const char* hex = "0123456789abcdef";
      shown = std::string("\\x") + hex[c >> 4] + hex[c & 0xF];
    }
    return Error{"invalid character '" + shown + "' at offset " + std::to_string(at) +
                 " of the JSON input"};
  } catch (const nlohmann::json::exception&) {
    // Reached by parser exceptions other than syntax errors, such as a number too large for a
    // double. The fixed wording keeps the library's message, which can quote the input, out of the
    // result.
    return Error{"invalid JSON input"};
  }
  return std::nullopt;
}

}  // namespace client::wire
