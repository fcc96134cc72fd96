// The texts of diagnostics reach Terraform as valid UTF-8 whatever the device sent: an excerpt
// of a reply cut for length ends at a character boundary. Real Terraform, the real plugin and
// the simulator over HTTPS. (Invalid bytes in a diagnostic: tests/unit/tfplugin_convert_test.cpp.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

TEST(TfPluginDiagnosticTextE2E, DeviceTextReachesTerraformAsValidUtf8) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  TerraformWorkspace ws;
  ws.setEnv("SSL_CERT_FILE", sim.caFile());
  ws.setEnv("FERROX_HOST", sim.address());
  ws.setEnv("FERROX_USER", "admin");
  ws.setEnv("FERROX_PASSWORD", "secret");
  ws.writeConfig("resource \"ferrox_server\" \"s\" {\n  name = \"s1\"\n  host = \"10.0.0.5\"\n}\n");
  ASSERT_EQ(ws.init().exitCode, 0);

  struct Case {
    const char* name;
    std::string body;
    std::string shown;  // a part of what Terraform prints
  };
  // 199 bytes of text, then a two-byte character across the 200-byte excerpt limit.
  const std::string long199(199, 'x');
  const Case cases[] = {
      {"excerpt cut inside a character", long199 + "\xC3\xA9 and more", long199},
  };
  for (const Case& c : cases) {
    sim.faultWithBody("POST", "/devcfg/v3/slb/server", 400, c.body);
    RunResult r = ws.apply();
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find("Unable to create server s1"), std::string::npos) << c.name << r.err;
    // Terraform wraps long lines: compare with each line break as a blank.
    std::string shown;
    for (char ch : r.err) shown += ch == '\n' ? ' ' : ch;
    EXPECT_EQ(shown.find("invalid UTF-8"), std::string::npos) << c.name << r.err;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.name << r.err;
  }
}

}  // namespace
