// The descriptions the docs and editors show: every attribute and block of the provider has one;
// identity attributes say that a change replaces the object.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ferrox/descriptions.h"
#include "ferrox/provider.h"

namespace {

// Visits depth first: f gets an attribute before the attributes nested in its block. Paths join
// names with dots and hold no list index, so attribute b inside block a is reported as "a.b".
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
      // A failed ASSERT returns from the lambda only, so back() is not called on an empty string
      // and the walk goes on with the next attribute.
      ASSERT_FALSE(s.description.empty());
      EXPECT_EQ(s.description.back(), '.');
      // Keeps the last path segment and swaps underscores for hyphens: "port_list.ipv6_acl"
      // becomes "ipv6-acl".
      std::string key = at.substr(at.rfind('.') == std::string::npos ? 0 : at.rfind('.') + 1);
      for (char& c : key) c = c == '_' ? '-' : c;
      bool keyless = s.description.find("The device has no such setting") != std::string::npos;
      if (!keyless) {
        EXPECT_NE(s.description.find("device key `" + key + "`"), std::string::npos);
      }
    });
    for (const std::string& identity : resource.replaceOnChange) {
      // at() throws for a name the schema lacks, so identity names must be top-level attributes.
      EXPECT_NE(resource.schema.at(identity).description.find("Changing it replaces the object."),
                std::string::npos)
          << type << " " << identity;
    }
  }
  auto [described, all] = ferrox::describedCount(p.resources.at("ferrox_virtual_server").schema);
  EXPECT_EQ(described, all);
  // The checks above pass vacuously when nothing is visited; this floor catches a walk that stops
  // short.
  EXPECT_GT(total, 300);
}

}  // namespace
