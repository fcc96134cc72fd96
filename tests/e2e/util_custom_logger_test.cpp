// The file log as a real process sees it: no file for a process that never configures or
// operates (the plugin started without Terraform's cookie).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/paths.h"
#include "support/subprocess.h"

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

}  // namespace
