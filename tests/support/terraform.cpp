/*
 * Builds a throwaway directory tree in which the terraform command can install and run a locally
 * built provider from disk. The constructor makes the root, puts the provider into a mirror and
 * writes the CLI configuration; the destructor deletes the root. Foreground and background
 * commands share one path: launchFor turns arguments into a command line and environment, the
 * process runs, and result converts its outcome. A test writes its configuration and environment
 * first, then calls init before the commands that need the provider. Setup problems found here are
 * recorded as GoogleTest failures, so the test body still runs.
 */
#include "support/terraform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/paths.h"
#include "support/subprocess.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Terraform finds an unpacked provider by this layout: host, namespace, type, version, then
// platform. The version must agree with the one writeConfig requires and with kInstalledName.
constexpr const char* kMirrorPackageDir = "registry.terraform.io/ferrox/ferrox/0.1.0/linux_amd64";
constexpr const char* kInstalledName = "terraform-provider-ferrox_v0.1.0";

bool writeFile(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

// An empty TMPDIR counts as unset, which keeps the template from starting at the file system root.
std::string tempBase() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? t : "/tmp";
}

// Where the global -no-color / -input=false flags go: after the command words.
size_t commandWords(const std::vector<std::string>& args) {
  static const std::set<std::string> withSubcommand = {"providers", "state", "workspace"};
  if (args.empty()) return 0;
  // {"state", "list"} gives 2, while {"providers"} and {"providers", "-help"} give 1, because an
  // option is not a command word.
  if (withSubcommand.count(args[0]) && args.size() > 1 && !args[1].empty() && args[1][0] != '-')
    return 2;
  return 1;
}

}  // namespace

bool TerraformWorkspace::available() { return !findExecutable("terraform").empty(); }

TerraformWorkspace::TerraformWorkspace(const std::string& providerBinary) {
  // The parameter hides the function of the same name, so the call needs its namespace.
  const std::string binary =
      providerBinary.empty() ? testsupport::providerBinary() : providerBinary;
  std::string tmpl = tempBase() + "/ferrox-tf-XXXXXX";
  // mkdtemp replaces the X characters in place. root_ is set only after it succeeds, so on failure
  // the destructor finds it empty and removes nothing.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory under " << tempBase();
    return;
  }
  root_ = tmpl;
  dir_ = root_ + "/work";
  std::error_code ec;
  fs::create_directories(dir_, ec);
  fs::path pkg = fs::path(root_) / "mirror" / kMirrorPackageDir;
  fs::create_directories(pkg, ec);
  if (ec) {
    ADD_FAILURE() << "cannot create " << pkg << ": " << ec.message();
    return;
  }
  // A link to the built binary: Terraform follows it, and the binary is large.
  fs::create_symlink(fs::absolute(binary), pkg / kInstalledName, ec);
  // Where the link cannot be made, a copy serves instead. The final check then reports only the
  // outcome of the copy.
  if (ec) {
    ec.clear();
    fs::copy_file(binary, pkg / kInstalledName, ec);
  }
  if (ec) {
    ADD_FAILURE() << "cannot install " << binary << " into the mirror: " << ec.message();
    return;
  }

  std::string cli =
      "provider_installation {\n"
      "  filesystem_mirror {\n"
      "    path    = \"" +
      root_ +
      "/mirror\"\n"
      "    include = [\"registry.terraform.io/ferrox/ferrox\"]\n"
      "  }\n"
      "}\n";
  if (!writeFile(fs::path(root_) / "terraformrc", cli))
    ADD_FAILURE() << "cannot write the CLI configuration in " << root_;
}

TerraformWorkspace::~TerraformWorkspace() {
  if (root_.empty()) return;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TerraformWorkspace::writeConfig(const std::string& body) {
  std::string text =
      "terraform {\n"
      "  required_providers {\n"
      "    ferrox = {\n"
      "      source  = \"ferrox/ferrox\"\n"
      "      version = \"0.1.0\"\n"
      "    }\n"
      "  }\n"
      "}\n\n" +
      body + "\n";
  if (!writeFile(fs::path(dir_) / "main.tf", text))
    ADD_FAILURE() << "cannot write main.tf in " << dir_;
}

void TerraformWorkspace::setEnv(const std::string& name, const std::string& value) {
  env_[name] = value;
}

void TerraformWorkspace::unsetEnv(const std::string& name) { env_.erase(name); }

void TerraformWorkspace::useDevice(const std::string& caFile, const std::string& address) {
  setEnv("SSL_CERT_FILE", caFile);
  setEnv("FERROX_HOST", address);
  setEnv("FERROX_USER", "admin");
  setEnv("FERROX_PASSWORD", "secret");
}

ProcessSpec TerraformWorkspace::launchFor(const std::vector<std::string>& args) const {
  static const std::set<std::string> takesInput = {"init",    "plan",   "apply",
                                                   "destroy", "import", "refresh"};
  std::vector<std::string> argv = {"terraform"};
  size_t words = commandWords(args);
  argv.insert(argv.end(), args.begin(), args.begin() + static_cast<long>(words));
  // Matches whole arguments only, so a flag the caller already passed is not added twice.
  auto has = [&](const std::string& flag) {
    for (const auto& a : args)
      if (a == flag) return true;
    return false;
  };
  if (words > 0 && args[0] != "version" && args[0] != "fmt" && !has("-no-color"))
    argv.push_back("-no-color");
  if (words > 0 && takesInput.count(args[0]) && !has("-input=false"))
    argv.push_back("-input=false");
  // The remaining arguments follow the added flags: {"plan", "-detailed-exitcode"} becomes
  // terraform plan -no-color -input=false -detailed-exitcode. Options thus stay ahead of
  // positional arguments.
  argv.insert(argv.end(), args.begin() + static_cast<long>(words), args.end());

  std::map<std::string, std::string> env;
  for (const char* inherited : {"PATH", "HOME", "TMPDIR", "TF_LOG", "TF_LOG_PATH"})
    if (const char* v = std::getenv(inherited)) env[inherited] = v;
  env["CHECKPOINT_DISABLE"] = "1";
  env["TF_IN_AUTOMATION"] = "1";
  env["TF_CLI_CONFIG_FILE"] = root_ + "/terraformrc";
  // Copied last, so a value from setEnv replaces an inherited or fixed one of the same name.
  for (const auto& [k, v] : env_) env[k] = v;

  ProcessSpec launch;
  launch.argv = argv;
  launch.cwd = dir_;
  for (const auto& [k, v] : env) launch.env.push_back(k + "=" + v);
  return launch;
}

RunResult TerraformWorkspace::result(ProcessResult p, const std::vector<std::string>& args) const {
  RunResult r;
  r.exitCode = p.exitCode;
  r.out = std::move(p.out);
  r.err = std::move(p.err);
  // The note goes after whatever the command had already printed, so partial diagnostics are kept.
  if (p.timedOut) {
    std::ostringstream line;
    line << "\nterraform";
    for (const auto& a : args) line << ' ' << a;
    line << ": no end after " << timeLimit_.count() << " s; its process group was killed\n";
    r.err += line.str();
  }
  return r;
}

RunResult TerraformWorkspace::run(const std::vector<std::string>& args) {
  return result(runProcess(launchFor(args), timeLimit_), args);
}

Child TerraformWorkspace::start(const std::vector<std::string>& args) {
  std::string error;
  Child child = startProcess(launchFor(args), &error);
  if (child.pid < 0) ADD_FAILURE() << "cannot start terraform: " << error;
  return child;
}

// The arguments are used only to word the time limit message; pass the ones given to start.
RunResult TerraformWorkspace::finish(Child& child, const std::vector<std::string>& args) {
  return result(finishProcess(child, timeLimit_), args);
}

RunResult TerraformWorkspace::init() { return run({"init"}); }

RunResult TerraformWorkspace::apply() { return run({"apply", "-auto-approve"}); }

RunResult TerraformWorkspace::plan(int* detailedExitCode) {
  RunResult r = run({"plan", "-detailed-exitcode"});
  // With this option terraform exits with 0 for no changes, 1 for an error and 2 for pending
  // changes, so 2 is not a failure.
  if (detailedExitCode) *detailedExitCode = r.exitCode;
  return r;
}

RunResult TerraformWorkspace::destroy() { return run({"destroy", "-auto-approve"}); }

// The exit code and error text are dropped, so a failed command shows up only as output that does
// not parse as expected.
std::string TerraformWorkspace::stateJson() { return run({"show", "-json"}).out; }

std::string TerraformWorkspace::fileLog() const {
  std::ifstream f(fs::path(dir_) / "mylogger.log", std::ios::binary);
  if (!f) return "";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace testsupport
