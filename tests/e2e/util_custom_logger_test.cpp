// The file log as a real process sees it: no file for a process that never configures or
// operates (the plugin started without Terraform's cookie); under real Terraform, a log file
// that is a symbolic link is never written through, and an existing one becomes owner-only.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/paths.h"
#include "support/simulator.h"
#include "support/subprocess.h"
#include "support/terraform.h"

namespace {

TEST(UtilCustomLoggerE2E, ProcessThatNeverLogsCreatesNoFile) {
  char tmpl[] = "/tmp/ferrox-nolog-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string dir = tmpl;
  testsupport::ProcessResult r = testsupport::runProcess(
      {.argv = {testsupport::providerBinary()}, .env = {"PATH=/usr/bin:/bin"}, .cwd = dir},
      std::chrono::seconds(20));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/mylogger.log"));
  std::filesystem::remove_all(dir);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A plan with the real plugin in `ws` (it logs in, so it writes the file log).
void planWithLog(testsupport::TerraformWorkspace& ws, const testsupport::Simulator& sim) {
  testsupport::SimulatorOptions options;
  ws.setEnv("SSL_CERT_FILE", sim.caFile());
  ws.writeConfig("provider \"ferrox\" {\n  address  = \"" + sim.address() + "\"\n  username = \"" +
                 options.username + "\"\n  password = \"" + options.password +
                 "\"\n}\nresource \"ferrox_service_group\" \"sg\" {\n  name = \"sg1\"\n}\n");
  auto r = ws.init();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  int code = 0;
  r = ws.plan(&code);
  ASSERT_EQ(code, 2) << r.out << r.err;  // configured (the login ran), one object to add
}

TEST(UtilCustomLoggerE2E, ASymbolicLinkIsNeverWrittenThrough) {
  TERRAFORM_OR_SKIP();
  testsupport::Simulator sim;
  testsupport::TerraformWorkspace ws;
  const std::string outside =
      ws.dir() + "/../" + std::filesystem::path(ws.dir()).filename().string() + "-outside.txt";
  std::ofstream(outside) << "the user's own file\n";
  std::filesystem::create_symlink(outside, ws.dir() + "/mylogger.log");
  planWithLog(ws, sim);
  EXPECT_EQ(readAll(outside), "the user's own file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(ws.dir() + "/mylogger.log"));
  std::filesystem::remove(outside);
}

TEST(UtilCustomLoggerE2E, AnExistingLogBecomesOwnerOnly) {
  TERRAFORM_OR_SKIP();
  testsupport::Simulator sim;
  testsupport::TerraformWorkspace ws;
  const std::string log = ws.dir() + "/mylogger.log";
  std::ofstream(log) << "an old run\n";
  ASSERT_EQ(chmod(log.c_str(), 0666), 0);
  planWithLog(ws, sim);
  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = readAll(log);
  EXPECT_EQ(text.find("an old run"), std::string::npos) << text;  // emptied, as a new file
  EXPECT_NE(text.find("[INFO] GOT TOKEN FROM API"), std::string::npos) << text;
}

}  // namespace
