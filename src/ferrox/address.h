// The `address` setting as users write it, made into the host of the device's URLs: a name or
// an address, optionally with a port ("10.0.0.1", "device.example.com:8443", "[2001:db8::1]:443",
// a bare IPv6 address), optionally written with "https://" in front and "/" behind. Anything else
// ("http://", a path, a user) is refused with a sentence that says what to write instead.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>

#include "client/Error.h"

namespace ferrox {

struct DeviceAddress {
  std::string host;                  // "10.0.0.1:8443", "[::1]:8443"; "" when refused
  std::optional<client::Error> err;  // why the address was refused
};

DeviceAddress deviceAddress(const std::string& address);

}  // namespace ferrox
