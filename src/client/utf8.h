// UTF-8 repair: every byte sequence that is not valid UTF-8 becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace client::utf8 {

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when it is not valid.
size_t validSequence(std::string_view s, size_t i);

// `s` with each invalid byte replaced by U+FFFD (EF BF BD).
std::string sanitize(std::string_view s);

}  // namespace client::utf8
