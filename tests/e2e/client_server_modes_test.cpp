// Both ways the simulator's web server can answer: "fast" (every write leaves at once) and
// "common" (as device web servers answer: Nagle's algorithm on, TLS 1.3 session tickets, headers
// and body as two writes). The provider's exchanges and a whole Terraform run behave the same in
// both.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "client/Endpoint.h"
#include "client/Http.h"
#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using client::DoHttp;
using client::HttpResult;
using testsupport::Simulator;
using testsupport::SimulatorOptions;
using testsupport::TerraformWorkspace;

SimulatorOptions inMode(const std::string& mode) {
  SimulatorOptions o;
  o.serverMode = mode;
  return o;
}

class ClientServerModesE2E : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { setenv("SSL_CERT_FILE", sim.caFile().c_str(), 1); }
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  std::string url(const std::string& path) const { return "https://" + sim.address() + path; }
  client::Headers auth() const {
    return client::standardHeaders("Q42 " + SimulatorOptions{}.signature);
  }

  Simulator sim{inMode(GetParam())};
};

TEST_P(ClientServerModesE2E, SimulatorAnswersInTheModeAsked) {
  EXPECT_EQ(sim.health().value("server_mode", ""), GetParam());
}

// Replies of every size and kind arrive whole: a login, a create and its read-back, a reply of
// many segments, one compressed whatever was asked, an error status and one without a body.
TEST_P(ClientServerModesE2E, EveryReplyArrivesWhole) {
  HttpResult login =
      DoHttp("POST", url("/devcfg/v3/auth"),
             std::string(R"({"credentials":{"username":"admin","password":"secret"}})"),
             {{"Content-Type", "application/json"}});
  ASSERT_FALSE(login.err) << login.err->message;
  EXPECT_EQ(login.reply->code, 200);
  EXPECT_EQ(nlohmann::json::parse(login.reply->body)["authresponse"]["signature"],
            SimulatorOptions{}.signature);

  const std::string big(300000, 'h');
  const std::string doc = nlohmann::json{{"server", {{"name", "s1"}, {"host", big}}}}.dump();
  HttpResult made = DoHttp("POST", url("/devcfg/v3/slb/server"), doc, auth());
  ASSERT_FALSE(made.err) << made.err->message;
  EXPECT_EQ(made.reply->code, 200);
  for (bool forced : {false, true}) {
    if (forced) sim.fault("GET", "/devcfg/v3/slb/server/s1", "gzip");
    HttpResult got = DoHttp("GET", url("/devcfg/v3/slb/server/s1"), std::nullopt, auth());
    ASSERT_FALSE(got.err) << got.err->message;
    EXPECT_EQ(got.reply->code, 200);
    EXPECT_EQ(nlohmann::json::parse(got.reply->body)["server"]["host"], big);
  }

  HttpResult missing = DoHttp("GET", url("/devcfg/v3/slb/server/nope"), std::nullopt, auth());
  ASSERT_FALSE(missing.err) << missing.err->message;
  EXPECT_EQ(missing.reply->status, "404 Not Found");

  sim.fault("DELETE", "/devcfg/v3/slb/server/s1", "empty", 204);
  HttpResult empty = DoHttp("DELETE", url("/devcfg/v3/slb/server/s1"), std::nullopt, auth());
  ASSERT_FALSE(empty.err) << empty.err->message;
  EXPECT_EQ(empty.reply->code, 204);
  EXPECT_EQ(empty.reply->body, "");
}

// Real Terraform creates, plans and destroys a few servers at its default parallelism.
TEST_P(ClientServerModesE2E, TerraformAppliesAndDestroys) {
  TERRAFORM_OR_SKIP();
  TerraformWorkspace ws;
  ws.setEnv("SSL_CERT_FILE", sim.caFile());
  ws.writeConfig("provider \"ferrox\" {\n  address  = \"" + sim.address() +
                 "\"\n  username = \"admin\"\n  password = \"secret\"\n}\n"
                 "resource \"ferrox_server\" \"s\" {\n  count = 12\n"
                 "  name  = \"s${count.index}\"\n  host  = \"10.0.0.${count.index + 1}\"\n}\n");
  ASSERT_EQ(ws.init().exitCode, 0);
  auto applied = ws.apply();
  ASSERT_EQ(applied.exitCode, 0) << applied.err;
  EXPECT_EQ(sim.objects()["slb/server"].size(), 12u);
  int detailed = -1;
  auto planned = ws.plan(&detailed);
  EXPECT_EQ(detailed, 0) << planned.out << planned.err;
  auto destroyed = ws.destroy();
  ASSERT_EQ(destroyed.exitCode, 0) << destroyed.err;
  EXPECT_TRUE(sim.objects().value("slb/server", nlohmann::json::object()).empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ClientServerModesE2E, ::testing::Values("fast", "common"),
                         [](const auto& info) { return info.param; });

}  // namespace
