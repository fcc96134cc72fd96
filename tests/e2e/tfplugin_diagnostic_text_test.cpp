// The texts of diagnostics reach Terraform as valid UTF-8 whatever the device sent: an excerpt
// of a reply cut for length ends at a character boundary, and a huge device message is quoted
// in part. Real Terraform, the real plugin and the simulator over HTTPS. (Invalid bytes in a
// diagnostic: tests/unit/tfplugin_convert_test.cpp.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/simulator.h"
#include "support/terraform.h"
#include "util/devicetext.h"

namespace {

using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

TEST(TfPluginDiagnosticTextE2E, DeviceTextReachesTerraformAsValidUtf8) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  TerraformWorkspace ws;
  ws.useDevice(sim.caFile(), sim.address());
  ws.writeConfig("resource \"ferrox_server\" \"s\" {\n  name = \"s1\"\n  host = \"10.0.0.5\"\n}\n");
  ASSERT_EQ(ws.init().exitCode, 0);

  struct Case {
    const char* name;
    std::string body;
    std::string shown;  // a part of what Terraform prints
  };
  // Text, then a character across the 200-byte excerpt limit: a two-byte one, and a proxy's
  // page of three-byte ones cut after their first and their second byte.
  const std::string long199(199, 'x'), long198(198, 'x');
  std::string snowmen;
  for (int i = 0; i < 100; ++i) snowmen += "\xE2\x98\x83";  // U+2603
  // A device message of 10 MiB is quoted in part, with the count of what was left out.
  const std::string huge(10 << 20, 'm');
  const Case cases[] = {
      {"excerpt cut inside a character", long199 + "\xC3\xA9 and more", long199},
      {"excerpt cut after a character's first byte", long199 + snowmen, long199},
      {"excerpt cut after a character's second byte", long198 + snowmen, long198},
      {"huge device message", R"({"response":{"status":"fail","err":{"msg":")" + huge + "\"}}}",
       "(" + std::to_string(huge.size() - util::kDeviceTextLimit) + " bytes more)"},
  };
  for (const Case& c : cases) {
    sim.faultWithBody("POST", "/devcfg/v3/slb/server", 400, c.body);
    RunResult r = ws.apply();
    const std::string said = r.err.substr(0, 8192);  // what a failure shows of it
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << said;
    EXPECT_NE(r.err.find("Unable to create server s1"), std::string::npos) << c.name << said;
    // Terraform wraps long lines: compare with each line break as a blank.
    std::string shown;
    for (char ch : r.err) shown += ch == '\n' ? ' ' : ch;
    EXPECT_EQ(shown.find("invalid UTF-8"), std::string::npos) << c.name << said;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.name << said;
    EXPECT_LT(r.err.size(), size_t{64} << 10) << c.name;  // a diagnostic, not the reply
  }
}

}  // namespace
