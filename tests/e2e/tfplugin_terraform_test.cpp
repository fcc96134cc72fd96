// Real Terraform drives the freshly built provider: installation through the filesystem mirror,
// the schema Terraform reads over the plugin protocol (mutual TLS, as Terraform starts it), and
// validation of a configuration.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/terraform.h"

namespace {

using testsupport::TerraformWorkspace;

constexpr const char* kProviderKey = "registry.terraform.io/ferrox/ferrox";

TEST(TfPluginTerraformE2E, InitInstallsFromTheMirror) {
  TERRAFORM_OR_SKIP();
  TerraformWorkspace ws;
  ws.writeConfig("");
  auto r = ws.init();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Installing ferrox/ferrox v0.1.0"), std::string::npos) << r.out;
}

TEST(TfPluginTerraformE2E, SchemaHasTheSettingsAndTheFiveResourceTypes) {
  TERRAFORM_OR_SKIP();
  TerraformWorkspace ws;
  ws.writeConfig("");
  ASSERT_EQ(ws.init().exitCode, 0);
  auto r = ws.run({"providers", "schema", "-json"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto doc = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  const auto& schema = doc["provider_schemas"][kProviderKey];
  ASSERT_TRUE(schema.is_object()) << r.out;

  const auto& settings = schema["provider"]["block"]["attributes"];
  for (const char* name : {"address", "username", "password"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(settings.contains(name));
    EXPECT_EQ(settings[name]["type"], "string");
    // Optional although no FERROX_* variable is set: Terraform never prompts for a setting,
    // configuration names the missing ones and their variables.
    EXPECT_EQ(settings[name].value("optional", false), true);
    EXPECT_EQ(settings[name].value("required", false), false);
  }
  // The trust and connection settings.
  EXPECT_EQ(settings["ca_certificate"]["type"], "string");
  EXPECT_EQ(settings["tls_server_name"]["type"], "string");
  EXPECT_EQ(settings["insecure"]["type"], "bool");
  EXPECT_EQ(settings["request_timeout"]["type"], "number");
  EXPECT_EQ(settings["max_retries"]["type"], "number");

  ASSERT_TRUE(settings.contains("refresh_from_device"));
  EXPECT_EQ(settings["refresh_from_device"]["type"], "bool");
  EXPECT_EQ(settings["refresh_from_device"].value("optional", false), true);
  EXPECT_EQ(settings.size(), 9u);

  std::set<std::string> types;
  for (const auto& [name, _] : schema["resource_schemas"].items()) types.insert(name);
  EXPECT_EQ(types, (std::set<std::string>{"ferrox_ethernet", "ferrox_rib_route", "ferrox_server",
                                          "ferrox_service_group", "ferrox_virtual_server"}));
  std::set<std::string> dataSources;
  for (const auto& [name, _] : schema["data_source_schemas"].items()) dataSources.insert(name);
  EXPECT_EQ(dataSources, (std::set<std::string>{"ferrox_rib_route", "ferrox_server",
                                                "ferrox_service_group", "ferrox_virtual_server"}));
}

TEST(TfPluginTerraformE2E, SettingWithItsVariableSetIsOptional) {
  TERRAFORM_OR_SKIP();
  TerraformWorkspace ws;
  ws.setEnv("FERROX_HOST", "10.0.0.1");
  ws.setEnv("FERROX_USER", "");  // empty counts as unset
  ws.writeConfig("");
  ASSERT_EQ(ws.init().exitCode, 0);
  auto r = ws.run({"providers", "schema", "-json"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto doc = nlohmann::json::parse(r.out, nullptr, false);
  const auto& settings = doc["provider_schemas"][kProviderKey]["provider"]["block"]["attributes"];
  EXPECT_EQ(settings["address"].value("optional", false), true) << settings.dump();
  EXPECT_EQ(settings["address"].value("required", false), false);
  // Without its variable a setting is optional too (Terraform never prompts for it).
  EXPECT_EQ(settings["username"].value("required", false), false);
}

// validate runs PrepareProviderConfig and ValidateResourceTypeConfig in the plugin.
TEST(TfPluginTerraformE2E, ValidateAcceptsAConfiguration) {
  TERRAFORM_OR_SKIP();
  TerraformWorkspace ws;
  ws.writeConfig(
      "provider \"ferrox\" {\n"
      "  address  = \"127.0.0.1:1\"\n"
      "  username = \"admin\"\n"
      "  password = \"secret\"\n"
      "}\n"
      "resource \"ferrox_service_group\" \"web\" {\n"
      "  name = \"web\"\n"
      "}\n");
  ASSERT_EQ(ws.init().exitCode, 0);
  auto r = ws.run({"validate"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Success! The configuration is valid."), std::string::npos) << r.out;
}

}  // namespace
