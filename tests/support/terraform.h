// A Terraform working directory for one end-to-end test: the freshly built provider installed
// into a private filesystem mirror under registry.terraform.io/ferrox/ferrox 0.1.0, a CLI
// configuration that installs only from that mirror, and helpers to run terraform commands.
// Not thread-safe; one test owns one workspace.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/subprocess.h"

namespace testsupport {

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

class TerraformWorkspace {
 public:
  // True when a terraform binary is on PATH. Tests call TERRAFORM_OR_SKIP() first.
  static bool available();

  // `providerBinary`: the provider installed into the mirror; empty: the freshly built one.
  explicit TerraformWorkspace(const std::string& providerBinary = "");
  ~TerraformWorkspace();  // removes the directory
  TerraformWorkspace(const TerraformWorkspace&) = delete;
  TerraformWorkspace& operator=(const TerraformWorkspace&) = delete;

  const std::string& dir() const { return dir_; }

  // Writes main.tf. `body` is the configuration without the terraform/required_providers
  // block, which is added.
  void writeConfig(const std::string& body);

  // Environment for every run (in addition to CHECKPOINT_DISABLE, TF_IN_AUTOMATION,
  // TF_CLI_CONFIG_FILE and the inherited PATH/HOME); e.g. SSL_CERT_FILE, FERROX_HOST.
  void setEnv(const std::string& name, const std::string& value);
  void unsetEnv(const std::string& name);
  // Points every run at a device (the simulator, or a forwarder before it) at `address` whose
  // certificate authority is the PEM file `caFile`, with the simulator's default login
  // (admin / secret).
  void useDevice(const std::string& caFile, const std::string& address);

  // Runs terraform with `args` in the directory (adds -no-color and -input=false where the
  // command takes them); bounded by a time limit (on overrun the whole process group is killed,
  // exitCode is -1 and `err` ends with a line saying so).
  RunResult run(const std::vector<std::string>& args);
  // The same command started in the background (its own process group), for a test that
  // signals it while it runs; `finish` collects it within the time limit. Its output is read
  // only by `finish`, so the command must not print more than a pipe holds (64 KiB) before.
  Child start(const std::vector<std::string>& args);
  RunResult finish(Child& child, const std::vector<std::string>& args);
  void setTimeLimit(std::chrono::seconds limit) { timeLimit_ = limit; }
  RunResult init();                       // terraform init
  RunResult apply();                      // terraform apply -auto-approve
  RunResult plan(int* detailedExitCode);  // terraform plan -detailed-exitcode
  RunResult destroy();                    // terraform destroy -auto-approve

  // terraform show -json of the state (parsed by the caller).
  std::string stateJson();

  // The provider's file log, mylogger.log in the working directory ("" when absent).
  std::string fileLog() const;

 private:
  ProcessSpec launchFor(const std::vector<std::string>& args) const;
  RunResult result(ProcessResult p, const std::vector<std::string>& args) const;

  std::string root_;  // holds dir_, the mirror and the CLI configuration
  std::string dir_;   // the working directory
  std::map<std::string, std::string> env_;
  std::chrono::seconds timeLimit_{240};
};

}  // namespace testsupport

// Skips the current test with one clear line when no Terraform CLI is installed.
#define TERRAFORM_OR_SKIP()                                                   \
  do {                                                                        \
    if (!::testsupport::TerraformWorkspace::available())                      \
      GTEST_SKIP() << "terraform not found on PATH: end-to-end test skipped"; \
  } while (0)
