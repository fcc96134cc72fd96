// The trust and connection settings of a provider configuration, under real Terraform with the
// real plugin against the simulator over HTTPS: a CA of its own for each of two devices, a
// certificate checked against another name, verification off with its warning, the forms of the
// address, missing settings, the request timeout and retries. No run trusts the simulators'
// CAs through SSL_CERT_FILE unless it says so.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using testsupport::RunResult;
using testsupport::SimRequest;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

// A provider block: the address, the simulator's user and `extra` lines.
std::string provider(const std::string& address, const std::string& extra = "",
                     const std::string& alias = "") {
  return "provider \"ferrox\" {\n" + (alias.empty() ? "" : "  alias = \"" + alias + "\"\n") +
         "  address  = \"" + address + "\"\n  username = \"admin\"\n  password = \"secret\"\n" +
         extra + "}\n";
}

std::string caOf(const Simulator& sim) {
  return "  ca_certificate = file(\"" + sim.caFile() + "\")\n";
}

std::string server(const std::string& label, const std::string& name,
                   const std::string& providerRef = "") {
  return "resource \"ferrox_server\" \"" + label + "\" {\n" +
         (providerRef.empty() ? "" : "  provider = " + providerRef + "\n") + "  name = \"" + name +
         "\"\n  host = \"10.0.0.5\"\n}\n";
}

// Terraform wraps long lines: the output with each line break as a blank, blanks collapsed.
std::string flat(const RunResult& r) {
  std::string out;
  for (char c : r.out + r.err) {
    if (c == '\n') c = ' ';
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The requests of `method` to paths under `prefix`.
int requests(const Simulator& sim, const std::string& method, const std::string& prefix) {
  int n = 0;
  for (const SimRequest& q : sim.requests()) {
    if (q.method == method && q.path.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

class FerroxConnectionSettingsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    TERRAFORM_OR_SKIP();
    ws = std::make_unique<TerraformWorkspace>();
  }
  // Writes the configuration, initialises once, plans; returns plan's detailed exit code
  // (2: changes, so configuration succeeded; 1: an error).
  int plan(const std::string& config, RunResult* out = nullptr) {
    ws->writeConfig(config);
    if (!initialised) {
      RunResult init = ws->init();
      EXPECT_EQ(init.exitCode, 0) << init.out << init.err;
      initialised = true;
    }
    int code = -1;
    RunResult r = ws->plan(&code);
    if (out) *out = r;
    return code;
  }

  std::unique_ptr<TerraformWorkspace> ws;
  bool initialised = false;
};

// Two provider configurations, each trusting only its own device's CA, in one run.
TEST_F(FerroxConnectionSettingsE2E, TwoDevicesWithTheirOwnCAs) {
  Simulator a, b;
  ws->writeConfig(provider(a.address(), caOf(a)) + provider(b.address(), caOf(b), "b") +
                  server("one", "s1") + server("two", "s2", "ferrox.b"));
  ASSERT_EQ(ws->init().exitCode, 0);
  RunResult r = ws->apply();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(a.object("slb/server", "s1").is_null());
  EXPECT_TRUE(a.object("slb/server", "s2").is_null());
  EXPECT_FALSE(b.object("slb/server", "s2").is_null());
  EXPECT_TRUE(b.object("slb/server", "s1").is_null());
  // Swapped, each device's certificate is refused and nothing reaches either device.
  a.clearRequests();
  b.clearRequests();
  ws->writeConfig(provider(a.address(), caOf(b)) + provider(b.address(), caOf(a), "b") +
                  server("one", "s1") + server("two", "s2", "ferrox.b"));
  int code = -1;
  r = ws->plan(&code);
  EXPECT_EQ(code, 1) << r.out << r.err;
  EXPECT_EQ(count(flat(r), "certificate signed by unknown authority"), 2) << r.err;
  EXPECT_TRUE(a.requests().empty());
  EXPECT_TRUE(b.requests().empty());
}

// An untrusted certificate says so and names the three ways to trust it; each way works, the
// environment variable as well as the setting.
TEST_F(FerroxConnectionSettingsE2E, UntrustedCertificateNamesTheWaysToTrustIt) {
  Simulator sim;
  RunResult r;
  EXPECT_EQ(plan(provider(sim.address()) + server("one", "s1"), &r), 1);
  const std::string shown = flat(r);
  for (const char* part :
       {"Error: FERROX login failed",
        "tls: failed to verify certificate: certificate signed by unknown authority",
        "ca_certificate (or FERROX_CA_CERTIFICATE)", "SSL_CERT_FILE or SSL_CERT_DIR",
        "insecure = true (or FERROX_INSECURE=true)"}) {
    EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << r.err;
  }
  EXPECT_TRUE(sim.requests().empty());

  EXPECT_EQ(plan(provider(sim.address(), caOf(sim)) + server("one", "s1"), &r), 2) << r.err;
  ws->setEnv("SSL_CERT_FILE", sim.caFile());
  EXPECT_EQ(plan(provider(sim.address()) + server("one", "s1"), &r), 2) << r.err;
  ws->unsetEnv("SSL_CERT_FILE");

  // insecure: configuration succeeds with a warning that names the device, on every run.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(plan(provider(sim.address(), "  insecure = true\n") + server("one", "s1"), &r), 2)
        << r.err;
    EXPECT_NE(flat(r).find("Warning: Certificate verification is off"), std::string::npos)
        << r.out << r.err;
    EXPECT_NE(
        flat(r).find("the certificate of the device at " + sim.address() + " is not verified"),
        std::string::npos)
        << r.out << r.err;
  }
  ws->setEnv("FERROX_INSECURE", "true");
  EXPECT_EQ(plan(provider(sim.address()) + server("one", "s1"), &r), 2) << r.err;
  EXPECT_NE(flat(r).find("Warning: Certificate verification is off"), std::string::npos);
}

// A certificate that does not hold the address: the error names the names it holds, and
// tls_server_name verifies one of them instead.
TEST_F(FerroxConnectionSettingsE2E, ServerNameForACertificateWithoutTheAddress) {
  Simulator sim({.certName = "device.example.invalid"});
  RunResult r;
  EXPECT_EQ(plan(provider(sim.address(), caOf(sim)) + server("one", "s1"), &r), 1);
  EXPECT_NE(flat(r).find("tls: failed to verify certificate: the certificate is valid for "
                         "device.example.invalid, not 127.0.0.1"),
            std::string::npos)
      << r.err;
  EXPECT_NE(flat(r).find("set tls_server_name (or FERROX_TLS_SERVER_NAME) to one of its names"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(sim.requests().empty());

  EXPECT_EQ(
      plan(provider(sim.address(), caOf(sim) + "  tls_server_name = \"device.example.invalid\"\n") +
               server("one", "s1"),
           &r),
      2)
      << r.err;
  // The Host header stays the address; only the certificate check uses the name.
  ASSERT_FALSE(sim.requests().empty());
  EXPECT_EQ(sim.requests().front().headers.value("Host", ""), sim.address());

  ws->setEnv("FERROX_TLS_SERVER_NAME", "other.example.invalid");
  EXPECT_EQ(plan(provider(sim.address(), caOf(sim)) + server("one", "s1"), &r), 1);
  EXPECT_NE(flat(r).find("valid for device.example.invalid, not other.example.invalid"),
            std::string::npos)
      << r.err;
}

// The address as users write it: with https://, a port, brackets, a trailing "/"; http:// and
// a path are refused before anything is sent.
TEST_F(FerroxConnectionSettingsE2E, AddressForms) {
  Simulator sim;
  Simulator six({.listenHost = "::1"});
  const std::string port = six.address().substr(six.address().rfind(':'));
  const std::string accepted[] = {"https://" + sim.address(), "https://" + sim.address() + "/",
                                  sim.address() + "/", "https://[::1]" + port + "/"};
  for (const std::string& address : accepted) {
    const Simulator& target = address.find("[::1]") != std::string::npos ? six : sim;
    RunResult r;
    EXPECT_EQ(plan(provider(address, caOf(target)) + server("one", "s1"), &r), 2) << address << "\n"
                                                                                  << r.err;
  }
  sim.clearRequests();
  const std::pair<std::string, std::string> refused[] = {
      {"http://" + sim.address(), "uses http://, but the device's API is served over HTTPS only"},
      {"https://" + sim.address() + "/devcfg", "holds more than a host and a port"},
  };
  for (const auto& [address, why] : refused) {
    RunResult r;
    EXPECT_EQ(plan(provider(address, caOf(sim)) + server("one", "s1"), &r), 1) << address;
    EXPECT_NE(flat(r).find("Error: Invalid FERROX address"), std::string::npos) << r.err;
    EXPECT_NE(flat(r).find("The address \"" + address + "\" " + why), std::string::npos) << r.err;
  }
  EXPECT_TRUE(sim.requests().empty());
}

// Without settings Terraform does not prompt: configuration names the environment variables.
TEST_F(FerroxConnectionSettingsE2E, MissingSettingsNameTheirVariables) {
  RunResult r;
  EXPECT_EQ(plan("provider \"ferrox\" {}\n" + server("one", "s1"), &r), 1);
  EXPECT_EQ(r.out.find("Enter a value"), std::string::npos) << r.out;
  EXPECT_NE(flat(r).find("FERROX provider requires address, username and password"),
            std::string::npos)
      << r.err;
  EXPECT_NE(flat(r).find("through FERROX_HOST, FERROX_USER and FERROX_PASSWORD"), std::string::npos)
      << r.err;
  RunResult schema = ws->run({"providers", "schema", "-json"});
  ASSERT_EQ(schema.exitCode, 0) << schema.err;
  for (const char* name : {"address", "username", "password"}) {
    EXPECT_NE(schema.out.find(std::string("\"") + name + "\":{\"type\":\"string\","),
              std::string::npos);
  }
  // No provider setting is required (a data source's lookup attributes are, elsewhere).
  const size_t provider = schema.out.find("\"provider\":");
  const size_t resources = schema.out.find("\"resource_schemas\":");
  ASSERT_NE(provider, std::string::npos);
  EXPECT_EQ(schema.out
                .substr(provider,
                        resources == std::string::npos ? std::string::npos : resources - provider)
                .find("\"required\":true"),
            std::string::npos)
      << schema.out;
}

// request_timeout bounds each wait of an exchange, from the block or the environment.
TEST_F(FerroxConnectionSettingsE2E, RequestTimeout) {
  Simulator sim;
  ws->writeConfig(provider(sim.address(), caOf(sim)) + server("one", "s1"));
  ASSERT_EQ(ws->init().exitCode, 0);
  initialised = true;
  sim.fault("POST", "/devcfg/v3/auth", "delay", 2500);
  RunResult r;
  EXPECT_EQ(
      plan(provider(sim.address(), caOf(sim) + "  request_timeout = 1\n") + server("one", "s1"),
           &r),
      1);
  EXPECT_NE(flat(r).find("i/o timeout"), std::string::npos) << r.err;
  sim.fault("POST", "/devcfg/v3/auth", "delay", 2500);
  ws->setEnv("FERROX_REQUEST_TIMEOUT", "1");
  EXPECT_EQ(plan(provider(sim.address(), caOf(sim)) + server("one", "s1"), &r), 1);
  EXPECT_NE(flat(r).find("i/o timeout"), std::string::npos) << r.err;
  ws->unsetEnv("FERROX_REQUEST_TIMEOUT");
  // The default limits wait longer.
  sim.fault("POST", "/devcfg/v3/auth", "delay", 1500);
  EXPECT_EQ(plan(provider(sim.address(), caOf(sim)) + server("one", "s1"), &r), 2) << r.err;
}

// Retries: none by default; with max_retries, a GET answered 503 twice (the second time with
// Retry-After) succeeds on the third exchange, one file-log line per retry; a POST answered 503
// is not sent again; a POST that never got sent is.
TEST_F(FerroxConnectionSettingsE2E, Retries) {
  Simulator sim;
  const std::string config = provider(sim.address(), caOf(sim)) + server("one", "s1");
  ws->writeConfig(config);
  ASSERT_EQ(ws->init().exitCode, 0);
  initialised = true;
  RunResult r = ws->apply();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string member = "/devcfg/v3/slb/server/s1";

  // Default: one exchange per request.
  sim.clearRequests();
  sim.fault("GET", member, "status", 503);
  EXPECT_EQ(plan(config, &r), 1);
  EXPECT_EQ(requests(sim, "GET", member), 1);
  EXPECT_EQ(count(ws->fileLog(), "[INFO] retry "), 0);

  // Two retries: 503, then 503 with Retry-After: 1, then the answer.
  ws->setEnv("FERROX_MAX_RETRIES", "2");
  sim.clearRequests();
  sim.fault("GET", member, "status", 503);
  sim.addFault({{"method", "GET"},
                {"path", member},
                {"mode", "status"},
                {"arg", 503},
                {"retry_after", "1"}});
  int code = -1;
  r = ws->plan(&code);
  EXPECT_EQ(code, 0) << r.out << r.err;  // refreshed, nothing to change
  EXPECT_EQ(requests(sim, "GET", member), 3);
  const std::string log = ws->fileLog();
  EXPECT_NE(log.find("[INFO] retry 1 of 2 in "), std::string::npos) << log;
  EXPECT_NE(log.find(" s after: GET https://" + sim.address() + member +
                     " answered 503 Service Unavailable"),
            std::string::npos)
      << log;
  // The second wait is at least the second asked for.
  size_t second = log.find("[INFO] retry 2 of 2 in ");
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_GE(std::stod(log.substr(second + 23)), 1.0);

  // A create answered 503 is not sent again: the device may have acted on it.
  sim.clearRequests();
  sim.fault("POST", "/devcfg/v3/slb/server", "status", 503);
  ws->writeConfig(config + server("two", "s2"));
  r = ws->apply();
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(requests(sim, "POST", "/devcfg/v3/slb/server"), 1);

  // A login that could not connect is tried again (nothing was sent), then fails.
  ws->setEnv("FERROX_MAX_RETRIES", "1");
  EXPECT_EQ(plan(provider("127.0.0.1:1", caOf(sim)) + server("one", "s1"), &r), 1);
  EXPECT_NE(ws->fileLog().find("[INFO] retry 1 of 1 in "), std::string::npos);
  EXPECT_NE(ws->fileLog().find("s after: Post \"https://127.0.0.1:1/devcfg/v3/auth\": dial tcp"),
            std::string::npos)
      << ws->fileLog();
}

}  // namespace
