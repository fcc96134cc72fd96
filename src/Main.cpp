// The process entry: hands the provider factory to the plugin server. Terraform starts the
// plugin without arguments; `-debug` serves it in Terraform's debug mode instead.
#include <sys/resource.h>

#include <iostream>
#include <string>
#include <vector>

#include "ferrox/provider.h"
#include "tfplugin/Debug.h"
#include "tfplugin/Serve.h"

namespace {

// As Go programs do at start: the soft limit of open files becomes the hard limit. Each exchange
// with the device holds a few descriptors, and Terraform may run hundreds at once.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);  // a refusal leaves the limit as it was
  }
}

}  // namespace

int main(int argc, char** argv) {
  raiseOpenFileLimit();
  tfplugin::ServeOpts opts{.ProviderFunc = ferrox::Provider};
  std::string program = argc > 0 ? argv[0] : "terraform-provider-ferrox";
  switch (tfplugin::ModeOf(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))) {
    case tfplugin::Mode::Plugin:
      return tfplugin::Serve(opts);
    case tfplugin::Mode::Debug:
      return tfplugin::ServeDebug(opts, "registry.terraform.io/ferrox/ferrox");
    case tfplugin::Mode::Help:
      std::cout << tfplugin::UsageText(program);
      return 0;
    case tfplugin::Mode::Usage:
      break;
  }
  std::cerr << tfplugin::UsageText(program);
  return 2;
}
