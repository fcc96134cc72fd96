// Debug mode as a developer uses it: `terraform-provider-ferrox -debug` started by hand prints
// the TF_REATTACH_PROVIDERS value; real Terraform run with that value plans, applies and
// destroys through that one process (its own file log, in its own working directory), which
// keeps serving between commands and ends cleanly on Ctrl-C.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/paths.h"
#include "support/simulator.h"
#include "support/subprocess.h"
#include "support/terraform.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kExport = "\texport TF_REATTACH_PROVIDERS='";

// Reads the child's standard output until a line starting with `prefix` is complete, at most
// `limit`; the whole line, or "" (with what was read in `seen`).
std::string readLineStarting(int fd, const std::string& prefix, std::chrono::milliseconds limit,
                             std::string& seen) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    size_t at = seen.find(prefix);
    if (at != std::string::npos) {
      size_t end = seen.find('\n', at);
      if (end != std::string::npos) return seen.substr(at, end - at);
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
  }
  return "";
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(TfPluginDebugE2E, TerraformAttachesToTheProcessStartedByHand) {
  TERRAFORM_OR_SKIP();
  testsupport::Simulator sim;
  char tmpl[] = "/tmp/ferrox-debug-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string pluginDir = tmpl;

  // The provider reads its settings from its own environment: here, the debug process's.
  testsupport::Child child = testsupport::startProcess(
      {.argv = {testsupport::providerBinary(), "-debug"},
       .env = {"PATH=/usr/bin:/bin", "SSL_CERT_FILE=" + sim.caFile(),
               "FERROX_HOST=" + sim.address(), "FERROX_USER=admin", "FERROX_PASSWORD=secret"},
       .cwd = pluginDir});
  ASSERT_GT(child.pid, 0);
  std::string seen;
  std::string line = readLineStarting(child.stdoutFd, kExport, 20s, seen);
  ASSERT_FALSE(line.empty()) << "no export line in: " << seen;
  EXPECT_EQ(seen.rfind("Provider started. To attach Terraform CLI, set the TF_REATTACH_PROVIDERS "
                       "environment variable with the following:\n",
                       0),
            0u)
      << seen;
  ASSERT_EQ(line.back(), '\'');
  std::string value = line.substr(kExport.size(), line.size() - kExport.size() - 1);

  nlohmann::json reattach = nlohmann::json::parse(value);
  const nlohmann::json& entry = reattach.at("registry.terraform.io/ferrox/ferrox");
  EXPECT_EQ(entry.at("Protocol"), "grpc");
  EXPECT_EQ(entry.at("ProtocolVersion"), 5);
  EXPECT_EQ(entry.at("Pid"), child.pid);
  EXPECT_EQ(entry.at("Test"), true);
  EXPECT_EQ(entry.at("Addr").at("Network"), "unix");
  const std::string socket = entry.at("Addr").at("String");
  EXPECT_TRUE(fs::is_socket(socket)) << socket;

  {
    testsupport::TerraformWorkspace ws;
    ws.setEnv("TF_REATTACH_PROVIDERS", value);
    ws.writeConfig(R"(provider "ferrox" {}
resource "ferrox_service_group" "web" {
  name = "web-pool"
  member_list {
    name = "web1"
    port = 80
  }
}
)");
    ASSERT_EQ(ws.init().exitCode, 0);
    testsupport::RunResult applied = ws.apply();
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
    EXPECT_FALSE(sim.object("slb/service-group", "web-pool").is_null());
    int detailed = -1;
    testsupport::RunResult planned = ws.plan(&detailed);
    EXPECT_EQ(detailed, 0) << planned.out << planned.err;
    testsupport::RunResult destroyed = ws.destroy();
    EXPECT_EQ(destroyed.exitCode, 0) << destroyed.out << destroyed.err;
    EXPECT_TRUE(sim.object("slb/service-group", "web-pool").is_null());
    // Terraform started no plugin of its own: no file log in its working directory.
    EXPECT_FALSE(fs::exists(fs::path(ws.dir()) / "mylogger.log"));
  }
  // Every command went to the debug process, which stays up between them.
  std::string log = readAll(fs::path(pluginDir) / "mylogger.log");
  EXPECT_NE(log.find("Creating"), std::string::npos) << log;
  EXPECT_NE(log.find("Deleting"), std::string::npos) << log;
  EXPECT_EQ(::kill(child.pid, 0), 0);

  ::kill(child.pid, SIGINT);
  testsupport::ProcessResult ended = testsupport::finishProcess(child, 10s);
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_NE(ended.out.find("Provider stopped."), std::string::npos) << ended.out;
  EXPECT_FALSE(fs::exists(socket));
  fs::remove_all(pluginDir);
}

TEST(TfPluginDebugE2E, UnknownArgumentIsAUsageError) {
  testsupport::ProcessResult r = testsupport::runProcess(
      {.argv = {testsupport::providerBinary(), "-bogus"}, .env = {"PATH=/usr/bin:/bin"}}, 20s);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Usage: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" [-debug]"), std::string::npos) << r.err;
}

}  // namespace
