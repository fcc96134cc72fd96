// Every example configuration of the documentation is valid for the provider as built, and the
// several-devices guide applies to two devices for real.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/paths.h"
#include "support/simulator.h"
#include "support/terraform.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FerroxExamplesE2E, EachResourceExampleValidates) {
  TERRAFORM_OR_SKIP();
  fs::path dir = fs::path(testsupport::sourceDir()) / "examples" / "resources";
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    testsupport::TerraformWorkspace ws;
    ws.writeConfig("provider \"ferrox\" {}\n" + readAll(entry.path() / "resource.tf"));
    ASSERT_EQ(ws.init().exitCode, 0);
    testsupport::RunResult r = ws.run({"validate"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
    ++examples;
  }
  EXPECT_EQ(examples, 5);
}

// The provider page's example, with its own terraform block and its variable declared.
TEST(FerroxExamplesE2E, ProviderExampleValidates) {
  TERRAFORM_OR_SKIP();
  testsupport::TerraformWorkspace ws;
  ws.writeConfig("");
  std::ofstream(fs::path(ws.dir()) / "main.tf")
      << readAll(fs::path(testsupport::sourceDir()) / "examples" / "provider" / "provider.tf");
  ASSERT_EQ(ws.init().exitCode, 0);
  testsupport::RunResult r = ws.run({"validate"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
}

// Each guide's example configuration validates; the certificate files it reads are there.
TEST(FerroxExamplesE2E, EachGuideExampleValidates) {
  TERRAFORM_OR_SKIP();
  testsupport::Simulator sim;
  fs::path dir = fs::path(testsupport::sourceDir()) / "examples" / "guides";
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    testsupport::TerraformWorkspace ws;
    ws.writeConfig(readAll(entry.path() / "main.tf"));
    // A module of the example comes along.
    if (fs::exists(entry.path() / "modules")) {
      fs::copy(entry.path() / "modules", fs::path(ws.dir()) / "modules",
               fs::copy_options::recursive);
    }
    for (const char* pem : {"lb1-ca.pem", "lb2-ca.pem"}) {
      fs::copy_file(sim.caFile(), fs::path(ws.dir()) / pem);
    }
    ASSERT_EQ(ws.init().exitCode, 0);
    testsupport::RunResult r = ws.run({"validate"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
    ++examples;
  }
  EXPECT_EQ(examples, 4);
}

// The several-devices guide applied for real: two devices, each with a certificate authority of
// its own, each trusted only through its own provider configuration.
TEST(FerroxExamplesE2E, SeveralDevicesGuideAppliesToTwoDevices) {
  TERRAFORM_OR_SKIP();
  testsupport::Simulator lb1, lb2;
  testsupport::TerraformWorkspace ws;
  ws.writeConfig(readAll(fs::path(testsupport::sourceDir()) / "examples" / "guides" /
                         "several-devices" / "main.tf"));
  fs::copy_file(lb1.caFile(), fs::path(ws.dir()) / "lb1-ca.pem");
  fs::copy_file(lb2.caFile(), fs::path(ws.dir()) / "lb2-ca.pem");
  ws.setEnv("TF_VAR_lb1_address", lb1.address());
  ws.setEnv("TF_VAR_lb2_address", lb2.address());
  ws.setEnv("TF_VAR_ferrox_password", "secret");
  ASSERT_EQ(ws.init().exitCode, 0);
  testsupport::RunResult r = ws.apply();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(lb1.object("slb/service-group", "web-pool").is_null());
  EXPECT_FALSE(lb2.object("slb/service-group", "web-pool").is_null());
  int code = -1;
  r = ws.plan(&code);
  EXPECT_EQ(code, 0) << r.out << r.err;
  r = ws.destroy();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(lb1.object("slb/service-group", "web-pool").is_null());
  EXPECT_TRUE(lb2.object("slb/service-group", "web-pool").is_null());
}

}  // namespace
