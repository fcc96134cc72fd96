/*
 * Turns the provider settings into a logged-in client, or into diagnostics that say which setting
 * to change. Empty credentials end the work at once; the address and the connection settings are
 * then checked together, so that one run reports the errors of both. The device is contacted after
 * these checks have passed. The client handed over as meta carries a session that can repeat the
 * login by itself.
 */
#include "ferrox/config.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "client/Tls.h"
#include "ferrox/address.h"
#include "util/customlogger.h"

namespace ferrox {
namespace {

constexpr const char* kRequires = "FERROX provider requires address, username and password";

// The error diagnostic of empty settings, on the setting when only one is empty.
sdk::Diagnostics missingSettings(const Config& c) {
  // The pointers refer to string literals and to the caller's Config, so nothing is copied;
  // `empty` below points into the local array in turn and must not outlive it.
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
    // Three empty settings read "address, username and password", two read "address and password".
    // The variables use the same separators, so both lists keep the same order.
    const char* sep = i == 0 ? "" : (i + 1 == empty.size() ? " and " : ", ");
    names += std::string(sep) + empty[i]->name;
    variables += std::string(sep) + empty[i]->variable;
  }
  // A single empty setting is reported on its own attribute; with several, the path is left empty
  // because one diagnostic can point to one attribute at most.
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

// The trust and connection settings, or the error diagnostics of those that cannot be used.
std::shared_ptr<const client::Connection> connectionOf(const Config& c, sdk::Diagnostics& diags) {
  // An empty ca_certificate means the setting is not used and is no error; a text that is given
  // must hold at least one certificate.
  if (!c.CACertificate.empty() && client::pemCertificateCount(c.CACertificate) == 0) {
    diags.error("Invalid ca_certificate",
                "ca_certificate (or FERROX_CA_CERTIFICATE) holds no PEM certificate. Give the "
                "text of the device's CA certificate, from \"-----BEGIN CERTIFICATE-----\" to "
                "\"-----END CERTIFICATE-----\", for example with file(\"device-ca.pem\").",
                sdk::pathOf("ca_certificate"));
  }
  // Adds to the caller's diagnostics and carries on, so that a bad timeout and a bad retry count
  // are both reported in one run.
  auto negative = [&](const char* name, const char* variable, int64_t value) {
    if (value >= 0) return;
    diags.error(std::string("Invalid ") + name,
                std::string(name) + " (or " + variable + ") is " + std::to_string(value) +
                    "; it must be 0 or more.",
                sdk::pathOf(name));
  };
  negative("request_timeout", "FERROX_REQUEST_TIMEOUT", c.RequestTimeout);
  negative("max_retries", "FERROX_MAX_RETRIES", c.MaxRetries);
  // The connection is filled in even when a check above failed, possibly with negative numbers.
  // Callers must look at `diags` before they use it, as Client does.
  auto connection = std::make_shared<client::Connection>();
  connection->caCertificate = c.CACertificate;
  connection->serverName = c.TLSServerName;
  connection->insecure = c.Insecure;
  connection->timeoutSeconds = static_cast<long>(c.RequestTimeout);
  // The cap is applied in 64 bits before the value is narrowed, so a huge setting cannot wrap
  // around in the int: 5000 becomes 100.
  connection->maxRetries = static_cast<int>(std::min<int64_t>(c.MaxRetries, 100));
  return connection;
}

// What a refused certificate's error adds: the ways to make the device trusted.
std::string certificateAdvice(client::Error::Cause cause) {
  // Each text starts with a space because it is appended to the login error's own message. A cause
  // without advice falls through to the empty string.
  switch (cause) {
    case client::Error::Cause::UntrustedCertificate:
      return " To trust the device's certificate: give its CA certificate (PEM) as ca_certificate "
             "(or FERROX_CA_CERTIFICATE); or add it to the trust store that SSL_CERT_FILE or "
             "SSL_CERT_DIR names; or, only where nothing else is possible, turn verification "
             "off with insecure = true (or FERROX_INSECURE=true).";
    case client::Error::Cause::CertificateName:
      return " Use an address or name the certificate holds, or set tls_server_name (or "
             "FERROX_TLS_SERVER_NAME) to one of its names.";
    case client::Error::Cause::Other:
      break;
  }
  return "";
}

}  // namespace

sdk::ConfigureResult Config::Client() const {
  auto& log = util::GetLoggerInstance();
  sdk::ConfigureResult out;
  if (Address.empty() || Username.empty() || Password.empty()) {
    out.diags = missingSettings(*this);
    return out;
  }
  DeviceAddress address = deviceAddress(Address);
  if (address.err) {
    // There is no return here, so that connectionOf can add its own errors; the empty host of a
    // refused address is not used before the hasError test below.
    out.diags.error("Invalid FERROX address", address.err->message, sdk::pathOf("address"));
  }
  std::shared_ptr<const client::Connection> connection = connectionOf(*this, out.diags);
  if (out.diags.hasError()) return out;
  // This comes after the error test, so the warning can name a host that passed the checks. It is
  // a warning and does not stop the login.
  if (Insecure) {
    out.diags.warning("Certificate verification is off",
                      "insecure = true: the certificate of the device at " + address.host +
                          " is not verified, so anything on the network path can pose as the "
                          "device and read the password. Trust the device's CA with "
                          "ca_certificate instead.",
                      sdk::pathOf("insecure"));
  }
  log.Println("[INFO] Initializing FERROX connection");
  TokenSession session = NewTokenSession(address.host, Username, Password, connection);
  log.Println("[INFO] GOT TOKEN FROM API.......................... ");
  if (session.err) {
    std::string detail = "Logging in to the device at " + address.host + " failed. " +
                         session.err->message + certificateAdvice(session.err->cause);
    log.Println("[ERROR] FERROX login failed: " + detail);
    out.diags.error("FERROX login failed", detail);
    return out;
  }
  // The session of every operation: an expired one is renewed by the same login.
  session.client.Session = std::make_shared<client::Session>(
      session.client.Token,
      [device = session.client.device(), username = Username,
       password = Password]() -> std::optional<std::string> {
        // Username and password are captured as copies, so a renewal does not need this Config to
        // exist any more. A login that fails again gives nullopt, and its error text is not passed
        // on.
        Login again = getAuthHeader(device, username, password, "/devcfg/v3/auth");
        if (again.err) return std::nullopt;
        return again.authorization;
      });
  // The move must come last: the session above is built from this client's token and device.
  out.meta = std::move(session.client);  // a ferrox::Ferrox, see ferrox.h
  return out;
}

}  // namespace ferrox
