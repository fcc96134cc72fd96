// Every example configuration of the documentation is valid for the provider as built.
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
  for (const char* name : {"several-devices-module"}) {
    fs::directory_entry entry(dir / name);
    SCOPED_TRACE(name);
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
  }
}

}  // namespace
