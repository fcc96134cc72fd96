// Provider configuration and the device login against the simulator over real HTTPS: the
// settings and their environment defaults, the login document, the Authorization value, a
// failed login failing configuration, and the lines on the three channels.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "client/Endpoint.h"
#include "client/ServiceGroup.h"
#include "client/Session.h"
#include "ferrox/config.h"
#include "ferrox/ferrox.h"
#include "ferrox/provider.h"
#include "support/channels.h"
#include "support/resource_data.h"
#include "support/simulator.h"

namespace {

using testsupport::Simulator;
using testsupport::SimulatorOptions;

// Sets environment variables for one scope and restores them afterwards.
class Env {
 public:
  ~Env() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::string& value) {
    save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    unsetenv(name.c_str());
  }

 private:
  void save(const std::string& name) {
    for (const auto& s : saved_) {
      if (s.first == name) return;
    }
    const char* v = getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// providerConfigure over the provider's real settings schema; `settings` holds the block's
// values ("address": "..."), absent keys are unset.
sdk::ConfigureResult configure(const nlohmann::json& settings) {
  sdk::Provider p = ferrox::Provider();
  auto schema = std::make_shared<const sdk::SchemaMap>(p.schema);
  sdk::Value values = testsupport::valueOf(*schema, settings);
  sdk::ResourceData d(schema, values, sdk::Value::Null(values.type()));
  return p.configure(d);
}

class FerroxLoginE2E : public ::testing::Test {
 protected:
  explicit FerroxLoginE2E(SimulatorOptions o = {}) : sim(o), options(o) {
    env.set("SSL_CERT_FILE", sim.caFile());
    for (const char* v : {"FERROX_HOST", "FERROX_USER", "FERROX_PASSWORD"}) env.unset(v);
  }
  nlohmann::json block(const std::string& password) const {
    return {{"address", sim.address()}, {"username", options.username}, {"password", password}};
  }

  Env env;
  Simulator sim;
  SimulatorOptions options;
};

TEST_F(FerroxLoginE2E, SuccessfulLoginKeepsTheAuthorizationValue) {
  sdk::ConfigureResult r = configure(block(options.password));
  ASSERT_FALSE(r.diags.hasError())
      << r.diags.items()[0].summary << ": " << r.diags.items()[0].detail;
  // Operations read the client value straight from the meta.
  const auto& c = std::any_cast<const ferrox::Ferrox&>(r.meta);
  EXPECT_EQ(c.Host, sim.address());
  EXPECT_EQ(c.Token, "Q42 " + options.signature);
  EXPECT_EQ(c.User, "");
  EXPECT_EQ(c.Password, "");
  EXPECT_EQ(c.Transport, nullptr);
  EXPECT_EQ(&ferrox::clientOf(r.meta), &c);
  EXPECT_EQ(ferrox::clientOf(std::any()).Host, "");

  auto seen = sim.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/devcfg/v3/auth");
  EXPECT_EQ(seen[0].headers.value("Accept", ""), "application/json");
  EXPECT_EQ(seen[0].headers.value("Content-Type", ""), "application/json");
  EXPECT_FALSE(seen[0].headers.contains("Authorization"));
  EXPECT_EQ(seen[0].body, R"({"credentials":{"username":"admin","password":"secret"}})");

  // The value works for the next request.
  auto next = client::fetchDocument<ferrox::Res>(
      "GET", "https://" + c.Host + "/devcfg/v3/slb/server/none", client::standardHeaders(c.Token));
  EXPECT_EQ(next.outcome.kind, client::Outcome::Kind::NotFound);
}

// Credentials with quotes, backslashes and HTML characters travel escaped; the signature comes
// back exactly as sent, blanks and quotes included.
class FerroxLoginTrickyE2E : public FerroxLoginE2E {
 protected:
  FerroxLoginTrickyE2E()
      : FerroxLoginE2E({.username = R"(ad"m\in)",
                        .password = R"(p"a\ss<&> w)",
                        .signature = R"( sig "q" \ end )"}) {}
};

TEST_F(FerroxLoginTrickyE2E, DocumentIsEscapedAndSignatureKeptExactly) {
  sdk::ConfigureResult r = configure(block(options.password));
  ASSERT_FALSE(r.diags.hasError()) << r.diags.items()[0].detail;
  EXPECT_EQ(std::any_cast<const ferrox::Ferrox&>(r.meta).Token, R"(Q42  sig "q" \ end )");
  auto seen = sim.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(
      seen[0].body,
      R"({"credentials":{"username":"ad\"m\\in","password":"p\"a\\ss\u003c\u0026\u003e w"}})");
}

TEST_F(FerroxLoginE2E, EnvironmentVariablesConfigureAndTheBlockWins) {
  env.set("FERROX_HOST", sim.address());
  env.set("FERROX_USER", options.username);
  env.set("FERROX_PASSWORD", options.password);
  sdk::ConfigureResult fromEnv = configure(nlohmann::json::object());
  ASSERT_FALSE(fromEnv.diags.hasError()) << fromEnv.diags.items()[0].detail;
  EXPECT_EQ(std::any_cast<const ferrox::Ferrox&>(fromEnv.meta).Host, sim.address());

  // The block's values take precedence: the environment names an address nobody listens on
  // and a wrong password.
  env.set("FERROX_HOST", "127.0.0.1:1");
  env.set("FERROX_PASSWORD", "wrong");
  sdk::ConfigureResult fromBlock = configure(block(options.password));
  ASSERT_FALSE(fromBlock.diags.hasError()) << fromBlock.diags.items()[0].detail;
  EXPECT_EQ(std::any_cast<const ferrox::Ferrox&>(fromBlock.meta).Host, sim.address());
  EXPECT_EQ(sim.requests().size(), 2u);
}

TEST_F(FerroxLoginE2E, EmptySettingFailsWithoutAnyExchange) {
  env.set("FERROX_HOST", sim.address());
  env.set("FERROX_PASSWORD", "");  // an empty variable counts as unset
  const nlohmann::json cases[] = {
      {{"address", ""}, {"username", "admin"}, {"password", "secret"}},  // FERROX_HOST is set
      {{"address", sim.address()}, {"username", "admin"}},               // FERROX_PASSWORD=""
      {{"address", sim.address()}, {"username", ""}, {"password", "secret"}},
  };
  for (const auto& settings : cases) {
    sdk::ConfigureResult r = configure(settings);
    ASSERT_TRUE(r.diags.hasError()) << settings.dump();
    EXPECT_EQ(r.diags.items()[0].summary,
              "FERROX provider requires address, username and password");
    EXPECT_FALSE(r.meta.has_value());
  }
  EXPECT_NE(configure(cases[0]).diags.items()[0].detail.find("address is empty"),
            std::string::npos);
  EXPECT_TRUE(sim.requests().empty());
}

// Every way a login can fail fails configuration with the address and the cause, and never
// shows the password.
TEST_F(FerroxLoginE2E, FailedLoginFailsConfiguration) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string address;
    std::string password;
    std::string cause;  // a part of the detail
  };
  Simulator wrongName({.certName = "device.example.invalid"});
  const std::string unreachable = "127.0.0.1:1";
  const Case cases[] = {
      {"wrong password", [] {}, sim.address(), "not-the-password",
       "401 Unauthorized: Invalid username or password"},
      {"unreachable", [] {}, unreachable, options.password, "did not reach the device"},
      {"html page", [&] { sim.fault("POST", "/devcfg/v3/auth", "html"); }, sim.address(),
       options.password, "not the expected document"},
      {"no signature",
       [&] { sim.faultWithBody("POST", "/devcfg/v3/auth", 200, R"({"authresponse":{}})"); },
       sim.address(), options.password, "200 OK without a signature"},
      {"server error", [&] { sim.fault("POST", "/devcfg/v3/auth", "status", 503); }, sim.address(),
       options.password, "503 Service Unavailable: Simulated failure"},
      {"dropped", [&] { sim.fault("POST", "/devcfg/v3/auth", "drop"); }, sim.address(),
       options.password, "The request was sent, but its reply was lost"},
  };
  for (const Case& c : cases) {
    c.arrange();
    sdk::ConfigureResult r = configure(
        {{"address", c.address}, {"username", options.username}, {"password", c.password}});
    ASSERT_TRUE(r.diags.hasError()) << c.name;
    const sdk::Diagnostic& d = r.diags.items()[0];
    EXPECT_EQ(d.summary, "FERROX login failed") << c.name;
    EXPECT_NE(d.detail.find(c.address), std::string::npos) << c.name << ": " << d.detail;
    EXPECT_NE(d.detail.find(c.cause), std::string::npos) << c.name << ": " << d.detail;
    EXPECT_EQ(d.detail.find(c.password), std::string::npos) << c.name << ": " << d.detail;
    EXPECT_FALSE(r.meta.has_value()) << c.name;
  }

  // A certificate issued for another name: the exchange fails like an unreachable device.
  env.set("SSL_CERT_FILE", wrongName.caFile());
  sdk::ConfigureResult r = configure({{"address", wrongName.address()},
                                      {"username", options.username},
                                      {"password", options.password}});
  ASSERT_TRUE(r.diags.hasError());
  EXPECT_EQ(r.diags.items()[0].summary, "FERROX login failed");
  EXPECT_NE(r.diags.items()[0].detail.find("did not reach the device"), std::string::npos)
      << r.diags.items()[0].detail;
  EXPECT_TRUE(wrongName.requests().empty());
}

// The specified lines of a login, in order, on their channels; and not one line on any channel
// carries the password, the signature or the Authorization value, whatever the path.
TEST_F(FerroxLoginE2E, ChannelsTraceTheLoginAndNeverTheSecrets) {
  const std::string address = sim.address();
  const std::string token = "Q42 " + options.signature;
  testsupport::Channels ok = testsupport::captureChannels([&] {
    sdk::ConfigureResult r = configure(block(options.password));
    if (r.diags.hasError()) return 1;
    const auto& c = ferrox::clientOf(r.meta);
    // An endpoint request that carries the Authorization value, answered with an error.
    client::fetchDocument<ferrox::Res>("GET", "https://" + c.Host + "/devcfg/v3/slb/server/x",
                                       client::standardHeaders(c.Token));
    return 0;
  });
  ASSERT_EQ(ok.exitCode, 0) << ok.all();
  std::regex fileLine(R"(My app Name ([A-Za-z_]+\.(cpp|h)):\d+: (.*))");
  std::vector<std::string> lines;
  std::stringstream in(ok.fileLog);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, fileLine)) << line;
    lines.push_back(m[3]);
  }
  const std::vector<std::string> expected = {
      "[INFO] Initializing FERROX connection",
      "[INFO] host+uri - " + address + "/devcfg/v3/auth",
      "[INFO] inside do http",
      "[INFO] status -200 OK",
      "[INFO] GOT TOKEN FROM API.......................... ",
      "[INFO] inside do http",
      "[INFO] status -404 Not Found",
      "[INFO] GET REQ RES.......................... {{ }}",
  };
  EXPECT_EQ(lines, expected) << ok.fileLog;
  EXPECT_TRUE(
      std::regex_match(ok.stdErr, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[INFO\] TOKEN\n)")))
      << ok.stdErr;
  EXPECT_EQ(ok.stdOut, "{{ }}");

  // Failing logins and exchanges, with the secrets present in what the device answers.
  testsupport::Channels failed = testsupport::captureChannels([&] {
    configure(block("not-the-password"));
    sim.faultWithBody("POST", "/devcfg/v3/auth", 500,
                      "a device that echoes the password: " + options.password);
    configure(block(options.password));
    sim.faultWithBody("POST", "/devcfg/v3/auth", 200,
                      R"({"authresponse":{"signature":")" + options.signature);
    configure(block(options.password));
    configure({{"address", "127.0.0.1:1"},
               {"username", options.username},
               {"password", options.password}});
    return 0;
  });
  ASSERT_EQ(failed.exitCode, 0) << failed.all();
  EXPECT_NE(failed.fileLog.find("[INFO] IThe HTTP request failed with error "), std::string::npos);
  EXPECT_NE(failed.fileLog.find("[INFO] Unmarshal error "), std::string::npos);
  EXPECT_NE(failed.fileLog.find("[ERROR] FERROX login failed: "), std::string::npos);
  EXPECT_NE(failed.stdOut.find("The HTTP request failed with error "), std::string::npos);
  EXPECT_NE(failed.stdOut.find("Unmarshal error "), std::string::npos);

  for (const auto* ch : {&ok, &failed}) {
    for (const std::string& secret : {options.password, options.signature, token}) {
      EXPECT_EQ(ch->fileLog.find(secret), std::string::npos) << secret << "\n" << ch->fileLog;
      EXPECT_EQ(ch->stdErr.find(secret), std::string::npos) << secret << "\n" << ch->stdErr;
      EXPECT_EQ(ch->stdOut.find(secret), std::string::npos) << secret << "\n" << ch->stdOut;
    }
  }
}

// The new login of an expired session whose reply carries an unusable signature renews
// nothing: the request keeps its 401 and is not sent again with that signature, and the
// signature reaches no channel.
TEST_F(FerroxLoginE2E, RenewalWithAnUnusableSignatureIsRefused) {
  testsupport::Channels got = testsupport::captureChannels([&] {
    sdk::ConfigureResult r = configure(block(options.password));
    if (r.diags.hasError()) return 1;
    const ferrox::Ferrox& c = ferrox::clientOf(r.meta);
    client::SessionScope scope(c.Session);
    sim.addFault(
        {{"method", "GET"}, {"path", "/devcfg/v3/slb/service-group/"}, {"mode", "expire"}});
    sim.faultWithBody("POST", "/devcfg/v3/auth", 200,
                      R"({"authresponse":{"signature":"SIGRENEW\r\nX-Injected: yes"}})");
    client::Fetched<client::ServiceGroup> read = client::GetSG(c.Token, "sg1", c.device());
    return read.outcome.status == 401 ? 0 : 2;
  });
  EXPECT_EQ(got.exitCode, 0) << got.all();
  std::vector<std::string> seen;
  for (const auto& q : sim.requests()) seen.push_back(q.method + " " + q.path);
  EXPECT_EQ(seen, (std::vector<std::string>{"POST /devcfg/v3/auth",
                                            "GET /devcfg/v3/slb/service-group/sg1",
                                            "POST /devcfg/v3/auth"}));
  EXPECT_EQ(got.all().find("SIGRENEW"), std::string::npos) << got.all();
}

// A working directory where the file log cannot be created changes nothing for configuration.
TEST_F(FerroxLoginE2E, UnwritableDirectoryChangesNothing) {
  char tmpl[] = "/tmp/ferrox-ro-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string dir = tmpl, ca = dir + "/ca.pem";
  std::filesystem::copy_file(sim.caFile(), ca);
  chmod(ca.c_str(), 0644);
  chmod(dir.c_str(), 0555);
  env.set("SSL_CERT_FILE", ca);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(10);
    if (geteuid() == 0) {  // root writes anywhere: become an ordinary user
      passwd* nobody = getpwnam("nobody");
      if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(11);
    }
    // A file log this process inherited is made unusable, as one that could not be opened.
    int fd = util::GetLoggerInstance().Logger.Fd();
    if (fd >= 0) close(fd);
    sdk::ConfigureResult r = configure(block(options.password));
    if (r.diags.hasError()) _exit(12);
    const auto& c = ferrox::clientOf(r.meta);
    if (c.Token != "Q42 " + options.signature) _exit(13);
    auto next = client::fetchDocument<ferrox::Res>(
        "GET", "https://" + c.Host + "/devcfg/v3/slb/server/x", client::standardHeaders(c.Token));
    _exit(next.outcome.kind == client::Outcome::Kind::NotFound ? 0 : 14);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(std::filesystem::exists(dir + "/mylogger.log"));
  EXPECT_EQ(sim.requests().size(), 2u);
  chmod(dir.c_str(), 0755);
  std::filesystem::remove_all(dir);
}

}  // namespace
