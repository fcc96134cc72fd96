// The provider settings as configuration reads them, and `Client`, which checks them and logs in
// to the device. A failed login fails configuration ("FERROX login failed", with the address
// and the cause; never a secret). Stateless; `Client` may run on any thread.
#pragma once

#include <string>

#include "ferrox/ferrox.h"
#include "sdk/Provider.h"

namespace ferrox {

struct Config {
  std::string Address;
  std::string Username;
  std::string Password;
  std::string LoginReference;  // never set and never read

  // An empty setting: "FERROX provider requires address, username and password", no line and
  // no exchange. Otherwise "[INFO] Initializing FERROX connection", the login, and
  // "[INFO] GOT TOKEN FROM API.......................... " on the file log; a login that did
  // not yield a signature from a 2xx reply then adds "[ERROR] FERROX login failed: ..." and
  // fails. The result holds the client value (a Ferrox) as its meta, or the error diagnostic
  // and no meta.
  sdk::ConfigureResult Client() const;
};

}  // namespace ferrox
