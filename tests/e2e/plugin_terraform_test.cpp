// Real Terraform drives the freshly built provider: installation through the filesystem mirror,
// the schema Terraform reads over the plugin protocol, and validation of a configuration.
#include <gtest/gtest.h>

#include "support/terraform.h"

namespace {

using testsupport::TerraformWorkspace;

TEST(PluginTerraform, InitInstallsFromTheMirror) {
  TERRAFORM_OR_SKIP();
  TerraformWorkspace ws;
  ws.writeConfig("");
  auto r = ws.init();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Installing ferrox/ferrox v0.1.0"), std::string::npos) << r.out;
}

}  // namespace
