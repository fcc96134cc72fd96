#include "ferrox/config.h"

#include <vector>

#include "util/customlogger.h"

namespace ferrox {
namespace {

constexpr const char* kRequires = "FERROX provider requires address, username and password";

// The error diagnostic of empty settings, on the setting when only one is empty.
sdk::Diagnostics missingSettings(const Config& c) {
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
  sdk::Diagnostics diags;
  diags.error(kRequires,
              "The provider setting" + std::string(one ? " " : "s ") + names +
                  (one ? " is" : " are") + " empty. Set " + (one ? "it" : "them") +
                  " in the provider block or through " + variables +
                  "; a value given as \"\" in the block is used as it is, not replaced by " +
                  (one ? "the environment variable." : "the environment variables."),
              one ? sdk::pathOf(empty.front()->name) : sdk::AttributePath{});
  return diags;
}

}  // namespace

sdk::ConfigureResult Config::Client() const {
  auto& log = util::GetLoggerInstance();
  sdk::ConfigureResult out;
  if (Address.empty() || Username.empty() || Password.empty()) {
    out.diags = missingSettings(*this);
    return out;
  }
  log.Println("[INFO] Initializing FERROX connection");
  TokenSession session = NewTokenSession(Address, Username, Password);
  log.Println("[INFO] GOT TOKEN FROM API.......................... ");
  if (session.err) {
    std::string detail =
        "Logging in to the device at " + Address + " failed. " + session.err->message;
    log.Println("[ERROR] FERROX login failed: " + detail);
    out.diags.error("FERROX login failed", detail);
    return out;
  }
  // The session of every operation: an expired one is renewed by the same login.
  session.client.Session = std::make_shared<client::Session>(
      session.client.Token,
      [address = Address, username = Username,
       password = Password]() -> std::optional<std::string> {
        Login again = getAuthHeader(address, username, password, "/devcfg/v3/auth");
        if (again.err) return std::nullopt;
        return again.authorization;
      });
  out.meta = std::move(session.client);  // a ferrox::Ferrox, see ferrox.h
  return out;
}

}  // namespace ferrox
