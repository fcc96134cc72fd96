// UTF-8 repair, for every text that leaves the provider for a reader that insists on valid
// UTF-8 (Terraform, JSON documents): invalid sequences become U+FFFD, and a text cut for length
// is cut at a character boundary. Pure functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace util::utf8 {

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when it is not valid.
// REQUIRES: i < s.size().
size_t validSequence(std::string_view s, size_t i);

// `s` with each invalid byte replaced by U+FFFD (EF BF BD).
std::string sanitize(std::string_view s);

// The longest prefix of `s` of at most `maxBytes` bytes that does not end inside a valid
// multi-byte sequence (an invalid byte counts as one character).
std::string_view cutAt(std::string_view s, size_t maxBytes);

}  // namespace util::utf8
