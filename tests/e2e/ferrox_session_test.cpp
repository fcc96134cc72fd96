// An expired device session during a long apply: the device answers 401 "Session expired" to
// the requests of every operation in flight; one new login serves them all, each request is sent
// once more, and the apply ends without an error. Real Terraform, the plugin and the simulator.
#include <gtest/gtest.h>

#include <string>

#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(FerroxSessionE2E, AnExpiredSessionIsRenewedByOneLoginForEveryOperation) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  TerraformWorkspace ws;
  ws.useDevice(sim.caFile(), sim.address());
  ws.writeConfig(
      "resource \"ferrox_service_group\" \"g\" {\n  count = 6\n  name  = "
      "\"sg-${count.index}\"\n}\n");
  ASSERT_EQ(ws.init().exitCode, 0);

  // The first create expires the session; the creates in flight meet the old signature too
  // (each create waits a little, so that they overlap).
  sim.addFault({{"method", "POST"}, {"path", "/devcfg/v3/slb/service-group"}, {"mode", "expire"}});
  sim.fault("GET", "/devcfg/v3/slb/service-group/", "delay", 300, 6);
  RunResult r = ws.run({"apply", "-auto-approve", "-parallelism=6"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;

  EXPECT_EQ(sim.objects()["slb/service-group"].size(), 6u);
  EXPECT_EQ(occurrences(ws.stateJson(), "\"type\":\"ferrox_service_group\""), 6);
  // One re-login, one line for it.
  EXPECT_EQ(occurrences(ws.fileLog(), "[INFO] the device session expired (401): logging in again"),
            1)
      << ws.fileLog();
  int logins = 0;
  for (const auto& q : sim.requests()) logins += q.path == "/devcfg/v3/auth" ? 1 : 0;
  EXPECT_EQ(logins, 3);  // the plan's, the apply's, and the one renewal
}

}  // namespace
