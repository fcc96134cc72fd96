// The value forms behind the checks: the form tests take exactly the device's forms, edge values
// included.
#include <gtest/gtest.h>

#include "ferrox/forms.h"
#include "sdk/Value.h"

namespace {

TEST(FerroxForms, Masks) {
  struct {
    const char* text;
    bool mask;
  } cases[] = {
      {"0", true},
      {"24", true},
      {"32", true},
      {"33", false},
      {"024", false},
      {"-1", false},
      {"/24", false},
      {"", false},
      {"0.0.0.0", true},
      {"255.255.255.0", true},
      {"255.255.255.255", true},
      {"255.0.255.0", false},
      {"255.255.255.1", false},
      {"255.255.256.0", false},
      {"255.255.255", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ferrox::forms::isMask(c.text), c.mask) << c.text;
}

TEST(FerroxForms, Addresses) {
  EXPECT_TRUE(ferrox::forms::isIPv4Address("0.0.0.0"));
  EXPECT_TRUE(ferrox::forms::isIPv4Address("255.255.255.255"));
  // Near misses: octet out of range, too few or too many octets, leading zero, leading space, host
  // name, prefix suffix, and the other address family.
  for (const char* bad : {"256.1.1.1", "10.0.0", "10.0.0.1.2", "010.0.0.1", " 10.0.0.1", "lb1",
                          "10.0.0.1/24", "::1", ""}) {
    EXPECT_FALSE(ferrox::forms::isIPv4Address(bad)) << bad;
  }
  EXPECT_TRUE(ferrox::forms::isIPv6Address("2001:db8::10"));
  EXPECT_TRUE(ferrox::forms::isIPv6Address("::1"));
  EXPECT_TRUE(ferrox::forms::isIPv6Address("::ffff:192.0.2.1"));
  // A bare IPv4 address is refused although the mapped form above is accepted; so is a zone suffix
  // such as %eth0.
  for (const char* bad : {"2001:db8::g", "2001:db8:::1", "192.0.2.1", "fe80::1%eth0", ""}) {
    EXPECT_FALSE(ferrox::forms::isIPv6Address(bad)) << bad;
  }
}

TEST(FerroxForms, PortCheckNamesTheRange) {
  auto check = ferrox::forms::check(ferrox::forms::Form::Port);
  EXPECT_EQ(check(sdk::Value::Int(0)), "");
  EXPECT_EQ(check(sdk::Value::Int(65535)), "");
  // The first value past the upper bound; the text must name both the refused number and the
  // range.
  EXPECT_EQ(check(sdk::Value::Int(65536)),
            "is 65536; a port number is a whole number from 0 to 65535.");
}

}  // namespace
