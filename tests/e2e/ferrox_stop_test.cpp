// Terraform's Stop (Ctrl-C) cuts short an exchange that has not sent its request: a device that
// accepts the connection and then never answers the TLS handshake no longer holds the apply for
// the whole connect limit; nothing was sent, so nothing is recorded and the device holds
// nothing. (Requests already sent run on: tests/e2e/ferrox_terraform_usage_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/forwarder.h"
#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using testsupport::Forwarder;
using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

TEST(FerroxStopE2E, StopCutsShortAnExchangeThatHasNotSentItsRequest) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  Forwarder forwarder(sim.port());
  TerraformWorkspace ws;
  ws.useDevice(sim.caFile(), forwarder.address());
  ws.writeConfig("resource \"ferrox_service_group\" \"g\" {\n  name = \"sg1\"\n}\n");
  ASSERT_EQ(ws.init().exitCode, 0);

  // The logins of the plan and of the apply get through; the create's connection stalls.
  forwarder.stallAfter(2);
  std::vector<std::string> args = {"apply", "-auto-approve"};
  testsupport::Child tf = ws.start(args);
  ASSERT_GT(tf.pid, 0);
  auto since = std::chrono::steady_clock::now();
  while (forwarder.accepted() < 3 &&
         std::chrono::steady_clock::now() - since < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(forwarder.accepted(), 3);
  ::kill(tf.pid, SIGINT);
  RunResult r = ws.finish(tf, args);
  std::string flat = r.out + r.err;
  for (char& c : flat) c = c == '\n' ? ' ' : c;

  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(flat.find("Interrupt received"), std::string::npos) << flat;
  EXPECT_NE(flat.find("Unable to create service group sg1"), std::string::npos) << flat;
  EXPECT_NE(flat.find("The request did not reach the device"), std::string::npos) << flat;
  EXPECT_NE(flat.find("the provider is stopping"), std::string::npos) << flat;
  EXPECT_EQ(ws.stateJson().find("ferrox_service_group"), std::string::npos);
  EXPECT_TRUE(sim.objects().value("slb/service-group", nlohmann::json::object()).empty());
  for (const auto& q : sim.requests()) EXPECT_EQ(q.method, "POST") << q.path;  // logins only
}

}  // namespace
