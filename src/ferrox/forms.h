// The forms an attribute's value can be known to have, where the device takes nothing else: a
// port number, an IPv4 or IPv6 address, a network mask. Each gives the words the attribute's
// description uses for it and the check that validation applies (sdk::Schema::check), whose
// text names the value and the allowed form. Pure functions; thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sdk/Value.h"

namespace ferrox::forms {

enum class Form {
  None,
  Port,         // a whole number from 0 to 65535
  IPv4Address,  // dotted decimal: 192.0.2.10
  IPv6Address,  // 2001:db8::10
  Mask,         // an IPv4 network mask: a prefix length "24" or dotted "255.255.255.0"
};

// How a description states the form: "a port number, from 0 to 65535".
std::string text(Form form);

// The check for sdk::Schema::check; empty for Form::None.
std::function<std::string(const sdk::Value&)> check(Form form);

// The single tests: true when `text` has the form.
bool isIPv4Address(std::string_view text);
bool isIPv6Address(std::string_view text);
bool isMask(std::string_view text);

}  // namespace ferrox::forms
