// The address setting as users write it, and what is refused.
#include <gtest/gtest.h>

#include "ferrox/address.h"

namespace ferrox {
namespace {

// The scheme is dropped in any letter case, as are trailing slashes, however many; a port is kept.
// A bare IPv6 address gains brackets, since without them its last group could not be told from a
// port in a URL.
TEST(FerroxAddress, AcceptedFormsGiveTheHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.0.0.1", "10.0.0.1"},
      {"10.0.0.1:8443", "10.0.0.1:8443"},
      {"https://10.0.0.1", "10.0.0.1"},
      {"HTTPS://10.0.0.1:8443/", "10.0.0.1:8443"},
      {"device.example.com/", "device.example.com"},
      {"https://device.example.com:8443//", "device.example.com:8443"},
      {"[2001:db8::1]:8443", "[2001:db8::1]:8443"},
      {"https://[::1]:8443/", "[::1]:8443"},
      {"2001:db8::1", "[2001:db8::1]"},
  };
  for (const auto& [address, host] : cases) {
    DeviceAddress a = deviceAddress(address);
    // The message is streamed just when the expectation fails, so err is dereferenced only when it
    // is set.
    EXPECT_FALSE(a.err) << address << ": " << a.err->message;
    EXPECT_EQ(a.host, host) << address;
  }
}

// A trailing slash is accepted, but a path after it is not. The port 99999 is refused because it
// exceeds 65535, the largest there is.
TEST(FerroxAddress, RefusedFormsSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://10.0.0.1", "uses http://, but the device's API is served over HTTPS only"},
      {"HTTP://10.0.0.1:80/", "uses http://"},
      {"ftp://10.0.0.1", "has a scheme other than https://"},
      {"https://10.0.0.1/axapi", "holds more than a host and a port"},
      {"admin@10.0.0.1", "holds more than a host and a port"},
      {"10.0.0.1:http", "is not a host name or an IP address with an optional port"},
      {"10.0.0.1:99999", "is not a host name or an IP address with an optional port"},
      {"https://", "is not a host name or an IP address with an optional port"},
      {"two words", "is not a host name or an IP address with an optional port"},
  };
  for (const auto& [address, why] : cases) {
    DeviceAddress a = deviceAddress(address);
    ASSERT_TRUE(a.err) << address;
    // A search rather than a comparison, so a row may give just the start of the reason. The
    // address must be quoted as the user typed it, letter case included.
    EXPECT_NE(a.err->message.find(std::string("The address \"") + address + "\" " + why),
              std::string::npos)
        << a.err->message;
    EXPECT_NE(a.err->message.find("for example 10.0.0.1, device.example.com:8443"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace ferrox
