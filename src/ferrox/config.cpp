#include "ferrox/config.h"

#include <vector>

#include "util/customlogger.h"

namespace ferrox {
namespace {

constexpr const char* kRequires = "FERROX provider requires address, username and password";

ConfigError missingSettings(const Config& c) {
  struct Setting {
    const char* name;
    const char* variable;
    const std::string* value;
  };
  const Setting settings[] = {{"address", "FERROX_HOST", &c.Address},
                              {"username", "FERROX_USER", &c.Username},
                              {"password", "FERROX_PASSWORD", &c.Password}};
  std::vector<const Setting*> empty;
  for (const Setting& s : settings) {
    if (s.value->empty()) empty.push_back(&s);
  }
  std::string names, variables;
  for (size_t i = 0; i < empty.size(); ++i) {
    const char* sep = i == 0 ? "" : (i + 1 == empty.size() ? " and " : ", ");
    names += std::string(sep) + empty[i]->name;
    variables += std::string(sep) + empty[i]->variable;
  }
  bool one = empty.size() == 1;
  return ConfigError{kRequires,
                     "The provider setting" + std::string(one ? " " : "s ") + names +
                         (one ? " is" : " are") + " empty. Set " + (one ? "it" : "them") +
                         " in the provider block or through " + variables +
                         "; a value given as \"\" in the block is used as it is, not replaced by " +
                         (one ? "the environment variable." : "the environment variables."),
                     one ? empty.front()->name : ""};
}

}  // namespace

ClientResult Config::Client() const {
  auto& log = util::GetLoggerInstance();
  if (Address.empty() || Username.empty() || Password.empty()) {
    return {Ferrox{}, missingSettings(*this)};
  }
  log.Println("[INFO] Initializing FERROX connection");
  LoginReport report;
  Ferrox client = NewTokenSession(Address, Username, Password, &report);
  log.Println("[INFO] GOT TOKEN FROM API.......................... ");
  if (!report.ok) {
    std::string detail = "Logging in to the device at " + Address + " failed. " + report.cause;
    log.Println("[ERROR] FERROX login failed: " + detail);
    return {Ferrox{}, ConfigError{"FERROX login failed", detail, ""}};
  }
  return {std::move(client), std::nullopt};
}

}  // namespace ferrox
