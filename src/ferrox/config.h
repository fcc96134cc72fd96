// The provider settings as configuration reads them, and `Client`, which checks them and logs in
// to the device. A failed login fails configuration ("FERROX login failed", with the address
// and the cause; never a secret). Stateless; `Client` may run on any thread.
#pragma once

#include <optional>
#include <string>

#include "ferrox/ferrox.h"

namespace ferrox {

// Why configuration failed, for a Terraform diagnostic.
struct ConfigError {
  std::string summary;
  std::string detail;
  std::string attribute;  // the setting concerned, or "" for none
};

struct ClientResult {
  Ferrox client;                   // the empty client value when `err` is set
  std::optional<ConfigError> err;  // absent on success
};

struct Config {
  std::string Address;
  std::string Username;
  std::string Password;
  std::string LoginReference;  // never set and never read

  // An empty setting: "FERROX provider requires address, username and password", no line and
  // no exchange. Otherwise "[INFO] Initializing FERROX connection", the login, and
  // "[INFO] GOT TOKEN FROM API.......................... " on the file log; a login that did
  // not yield a signature from a 2xx reply then adds "[ERROR] FERROX login failed: ..." and
  // fails.
  ClientResult Client() const;
};

}  // namespace ferrox
