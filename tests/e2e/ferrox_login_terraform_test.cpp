// Provider configuration as a Terraform user sees it: real Terraform plans with the real plugin
// against the simulator over HTTPS. A failed login stops the plan with a clear diagnostic; the
// environment variables configure the provider; a value in the block wins over them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ferrox/GetAuth.h"
#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using testsupport::Simulator;
using testsupport::SimulatorOptions;
using testsupport::TerraformWorkspace;

const char* kResource = R"(
resource "ferrox_service_group" "sg" {
  name = "sg1"
}
)";

std::string providerBlock(const std::string& address, const std::string& password) {
  return "provider \"ferrox\" {\n  address  = \"" + address +
         "\"\n  username = \"admin\"\n  password = \"" + password + "\"\n}\n";
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One initialised workspace that trusts the simulator's test CA.
class FerroxLoginTerraformE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TERRAFORM_OR_SKIP();
    ws = std::make_unique<TerraformWorkspace>();
    ws->setEnv("SSL_CERT_FILE", sim.caFile());
    ws->writeConfig(kResource);
    auto r = ws->init();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }

  Simulator sim;
  SimulatorOptions options;
  std::unique_ptr<TerraformWorkspace> ws;
};

TEST_F(FerroxLoginTerraformE2E, EnvironmentConfiguresAndNoChannelCarriesASecret) {
  ws->setEnv("FERROX_HOST", sim.address());
  ws->setEnv("FERROX_USER", options.username);
  ws->setEnv("FERROX_PASSWORD", options.password);
  const std::string tfLog = ws->dir() + "/terraform-trace.log";
  ws->setEnv("TF_LOG", "TRACE");
  ws->setEnv("TF_LOG_PATH", tfLog);
  ws->writeConfig(std::string("provider \"ferrox\" {}\n") + kResource);
  int code = 0;
  auto r = ws->plan(&code);
  ASSERT_EQ(code, 2) << r.out << r.err;  // changes planned: configuration succeeded
  EXPECT_NE(r.out.find("1 to add"), std::string::npos) << r.out;

  auto seen = sim.requests();
  ASSERT_GE(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/devcfg/v3/auth");
  EXPECT_EQ(seen[0].body, R"({"credentials":{"username":"admin","password":"secret"}})");

  // The file log in the working directory, and the plugin's standard error and standard
  // output as Terraform collects them into its log.
  const std::string fileLog = ws->fileLog();
  EXPECT_NE(fileLog.find("[INFO] GOT TOKEN FROM API.......................... "), std::string::npos)
      << fileLog;
  std::string pluginLines;
  std::stringstream in(readAll(tfLog));
  for (std::string line; std::getline(in, line);) {
    if (line.find("terraform-provider-ferrox") != std::string::npos) pluginLines += line + "\n";
  }
  EXPECT_NE(pluginLines.find("[INFO] TOKEN"), std::string::npos) << pluginLines;
  for (const std::string& secret :
       {options.password, options.signature, "Q42 " + options.signature}) {
    EXPECT_EQ(fileLog.find(secret), std::string::npos) << secret;
    EXPECT_EQ(pluginLines.find(secret), std::string::npos) << secret;
    EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << secret;
  }
}

TEST_F(FerroxLoginTerraformE2E, EmptyAddressInTheBlockFailsEvenWithTheVariableSet) {
  ws->setEnv("FERROX_HOST", sim.address());
  ws->writeConfig(providerBlock("", options.password) + kResource);
  int code = 0;
  auto r = ws->plan(&code);
  EXPECT_EQ(code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("FERROX provider requires address, username and password"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(sim.requests().empty());
}

// Each failed login stops the plan with "FERROX login failed", the address and the cause.
TEST_F(FerroxLoginTerraformE2E, FailedLoginStopsThePlan) {
  Simulator wrongName({.certName = "device.example.invalid"});
  std::ofstream(ws->dir() + "/both-cas.pem")
      << readAll(sim.caFile()) << readAll(wrongName.caFile());
  ws->setEnv("SSL_CERT_FILE", ws->dir() + "/both-cas.pem");
  struct Case {
    const char* name;
    std::string address;
    std::string password;
    std::string cause;
  };
  const Case cases[] = {
      {"wrong password", sim.address(), "not-the-password",
       "401 Unauthorized: Invalid username or password"},
      {"unreachable", "127.0.0.1:1", options.password,
       "The request did not reach the device: Post \"https://127.0.0.1:1/devcfg/v3/auth\""},
      {"certificate for another name", wrongName.address(), options.password,
       "tls: failed to verify certificate"},
  };
  for (const Case& c : cases) {
    ws->writeConfig(providerBlock(c.address, c.password) + kResource);
    int code = 0;
    auto r = ws->plan(&code);
    EXPECT_EQ(code, 1) << c.name << "\n" << r.out << r.err;
    // Terraform wraps long lines: compare with the white space collapsed.
    std::string shown;
    for (char ch : r.err) {
      if (ch == '\n') ch = ' ';
      if (ch != ' ' || shown.empty() || shown.back() != ' ') shown += ch;
    }
    EXPECT_NE(shown.find("Error: FERROX login failed"), std::string::npos) << c.name << r.err;
    EXPECT_NE(shown.find("Logging in to the device at " + c.address + " failed."),
              std::string::npos)
        << c.name << r.err;
    EXPECT_NE(shown.find(c.cause), std::string::npos) << c.name << r.err;
    EXPECT_EQ((r.out + r.err).find(c.password), std::string::npos) << c.name;
  }
  EXPECT_TRUE(wrongName.requests().empty());
}

// A login reply whose signature cannot be an Authorization value (empty, longer than the
// limit, anything but printable ASCII) fails the login with the reason; nothing else is sent,
// and the signature's text reaches no channel. A signature at the limit works.
TEST_F(FerroxLoginTerraformE2E, UnusableSignatureFailsTheLogin) {
  const std::string tfLog = ws->dir() + "/terraform-trace.log";
  ws->setEnv("TF_LOG", "TRACE");
  ws->setEnv("TF_LOG_PATH", tfLog);
  ws->writeConfig(providerBlock(sim.address(), options.password) + kResource);
  struct Case {
    const char* name;
    std::string signature;  // as the reply's JSON writes it
    std::string secret;     // a part of the signature that must appear nowhere ("" = none)
    std::string cause;
  };
  const std::string limit = std::to_string(ferrox::kMaxSignatureBytes);
  const Case cases[] = {
      {"empty", "", "", "200 OK without a signature"},
      {"line break", "SIGCRLF\\r\\nX-Injected: yes", "SIGCRLF",
       "a line break (CR or LF) at byte 8 of 24"},
      {"line feed only", "SIGLF\\nX", "SIGLF", "a line break (CR or LF) at byte 6"},
      {"tab", "SIGTAB\\tX", "SIGTAB", "a control character at byte 7"},
      {"escape", "SIGESC\\u001b[2J", "SIGESC", "a control character at byte 7"},
      {"delete", "SIGDEL\\u007f", "SIGDEL", "a control character at byte 7"},
      {"not ASCII", "SIGUTF8\xc3\xa9", "SIGUTF8", "a byte that is not ASCII at byte 8"},
      {"one byte past the limit", "SIGLONG" + std::string(ferrox::kMaxSignatureBytes - 6, 'x'),
       "SIGLONGxxxx",
       "a signature of " + std::to_string(ferrox::kMaxSignatureBytes + 1) + " bytes (at most " +
           limit + " are taken)"},
      {"70 KB", "SIGHUGE" + std::string(70000, 'y'), "SIGHUGEyyyy",
       "a signature of 70007 bytes (at most " + limit + " are taken)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.clearFaults();
    sim.clearRequests();
    std::filesystem::remove(tfLog);
    sim.faultWithBody("POST", "/devcfg/v3/auth", 200,
                      R"({"authresponse":{"signature":")" + c.signature + R"("}})", 100);
    int code = 0;
    auto r = ws->plan(&code);
    EXPECT_EQ(code, 1) << r.out << r.err;
    std::string shown;  // Terraform wraps long lines: compare with the white space collapsed
    for (char ch : r.err) {
      if (ch == '\n') ch = ' ';
      if (ch != ' ' || shown.empty() || shown.back() != ' ') shown += ch;
    }
    EXPECT_NE(shown.find("Error: FERROX login failed"), std::string::npos) << r.err;
    EXPECT_NE(shown.find("Logging in to the device at " + sim.address() + " failed."),
              std::string::npos)
        << r.err;
    EXPECT_NE(shown.find(c.cause), std::string::npos) << r.err;
    EXPECT_EQ(shown.find("Internal error"), std::string::npos) << r.err;
    // The login, and nothing after it.
    std::vector<std::string> seen;
    for (const auto& q : sim.requests()) seen.push_back(q.method + " " + q.path);
    EXPECT_EQ(seen, std::vector<std::string>{"POST /devcfg/v3/auth"});
    if (!c.secret.empty()) {
      EXPECT_EQ((r.out + r.err).find(c.secret), std::string::npos);
      EXPECT_EQ(ws->fileLog().find(c.secret), std::string::npos);
      EXPECT_EQ(readAll(tfLog).find(c.secret), std::string::npos);
    }
  }

  // A signature of exactly the limit is taken: the apply's requests carry it.
  SimulatorOptions atLimit;
  atLimit.signature = std::string(ferrox::kMaxSignatureBytes, 's');
  Simulator device(atLimit);
  ws->setEnv("SSL_CERT_FILE", device.caFile());
  ws->writeConfig(providerBlock(device.address(), atLimit.password) + kResource);
  auto r = ws->apply();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(device.object("slb/service-group", "sg1").is_null());
}

}  // namespace
