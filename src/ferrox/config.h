// The provider settings as configuration reads them, and `Client`, which checks them and logs in
// to the device. A failed login fails configuration ("FERROX login failed", with the address
// and the cause, and for a refused certificate the ways to trust it; never a secret).
// Stateless; `Client` may run on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "ferrox/ferrox.h"
#include "sdk/Provider.h"

namespace ferrox {

struct Config {
  std::string Address;
  std::string Username;
  std::string Password;
  std::string LoginReference;  // never set and never read
  // Trust and connection settings (client/Connection.h): all optional.
  std::string CACertificate;  // PEM text
  std::string TLSServerName;
  bool Insecure = false;
  int64_t RequestTimeout = 0;  // seconds; 0: the default limits
  int64_t MaxRetries = 0;

  // An empty setting: "FERROX provider requires address, username and password", no line and
  // no exchange; likewise an address that cannot be used ("Invalid FERROX address"), a
  // ca_certificate without a certificate or a negative number. `Insecure` adds the warning
  // "Certificate verification is off" naming the device, on every run. Otherwise "[INFO]
  // Initializing FERROX connection", the login, and
  // "[INFO] GOT TOKEN FROM API.......................... " on the file log; a login that did
  // not yield a signature from a 2xx reply then adds "[ERROR] FERROX login failed: ..." and
  // fails. The result holds the client value (a Ferrox) as its meta, or the error diagnostic
  // and no meta.
  sdk::ConfigureResult Client() const;
};

}  // namespace ferrox
