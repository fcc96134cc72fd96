// The descriptions the docs and editors show, and the value forms behind the checks: every
// attribute and block of the provider has one; identity attributes say that a change replaces
// the object; the form tests take exactly the device's forms, edge values included.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ferrox/descriptions.h"
#include "ferrox/forms.h"
#include "ferrox/provider.h"

namespace {

void eachAttribute(const sdk::SchemaMap& schema, const std::string& path,
                   const std::function<void(const std::string&, const sdk::Schema&)>& f) {
  for (const auto& [name, s] : schema) {
    std::string at = path.empty() ? name : path + "." + name;
    f(at, s);
    if (s.elem) eachAttribute(*s.elem, at, f);
  }
}

TEST(FerroxDescriptions, EveryAttributeAndBlockIsDescribedWithItsDeviceKey) {
  sdk::Provider p = ferrox::Provider();
  int total = 0;
  for (const auto& [type, resource] : p.resources) {
    eachAttribute(resource.schema, "", [&](const std::string& at, const sdk::Schema& s) {
      ++total;
      SCOPED_TRACE(type + " " + at);
      ASSERT_FALSE(s.description.empty());
      EXPECT_EQ(s.description.back(), '.');
      std::string key = at.substr(at.rfind('.') == std::string::npos ? 0 : at.rfind('.') + 1);
      for (char& c : key) c = c == '_' ? '-' : c;
      bool keyless = s.description.find("The device has no such setting") != std::string::npos;
      if (!keyless) {
        EXPECT_NE(s.description.find("device key `" + key + "`"), std::string::npos);
      }
    });
    for (const std::string& identity : resource.replaceOnChange) {
      EXPECT_NE(resource.schema.at(identity).description.find("Changing it replaces the object."),
                std::string::npos)
          << type << " " << identity;
    }
  }
  auto [described, all] = ferrox::describedCount(p.resources.at("ferrox_virtual_server").schema);
  EXPECT_EQ(described, all);
  EXPECT_GT(total, 300);
}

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
  for (const char* bad : {"256.1.1.1", "10.0.0", "10.0.0.1.2", "010.0.0.1", " 10.0.0.1", "lb1",
                          "10.0.0.1/24", "::1", ""}) {
    EXPECT_FALSE(ferrox::forms::isIPv4Address(bad)) << bad;
  }
  EXPECT_TRUE(ferrox::forms::isIPv6Address("2001:db8::10"));
  EXPECT_TRUE(ferrox::forms::isIPv6Address("::1"));
  EXPECT_TRUE(ferrox::forms::isIPv6Address("::ffff:192.0.2.1"));
  for (const char* bad : {"2001:db8::g", "2001:db8:::1", "192.0.2.1", "fe80::1%eth0", ""}) {
    EXPECT_FALSE(ferrox::forms::isIPv6Address(bad)) << bad;
  }
}

TEST(FerroxForms, PortCheckNamesTheRange) {
  auto check = ferrox::forms::check(ferrox::forms::Form::Port);
  EXPECT_EQ(check(sdk::Value::Int(0)), "");
  EXPECT_EQ(check(sdk::Value::Int(65535)), "");
  EXPECT_EQ(check(sdk::Value::Int(65536)),
            "is 65536; a port number is a whole number from 0 to 65535.");
}

}  // namespace
