// Text that came from the device (its messages, its reply's reason phrase, excerpts of a body),
// made fit to show the user in a diagnostic: Terraform prints diagnostics straight into the
// user's terminal, so a device, or anything between it and the provider, must not be able to
// send escape sequences to it, nor flood it. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// The most bytes of device text one diagnostic quotes.
inline constexpr size_t kDeviceTextLimit = 4096;

// `text` as valid UTF-8 (each invalid byte becomes U+FFFD), with every control character other
// than newline and tab (C0, DEL and the C1 range U+0080..U+009F) written as "\u001b"; once the
// result would pass `limit` bytes it ends at a character boundary with
// "… (N bytes more)", N counting the bytes of `text` left out.
std::string deviceText(std::string_view text, size_t limit = kDeviceTextLimit);

// The same without a length limit: `text` as valid UTF-8 with its control characters escaped,
// for every text that goes to Terraform.
std::string withoutControls(std::string_view text);

}  // namespace util
