// DoHttp and the endpoint skeletons against the device simulator over real HTTPS.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "client/Endpoint.h"
#include "client/Http.h"
#include "support/simulator.h"

namespace client {
// A small document of the simulator's server collection (records live in `client`, where the
// diagnostic lines find their rendering).
struct HttpTestServer {
  std::string Name;
  std::string Host;
};
struct HttpTestDoc {
  HttpTestServer Server;
};
}  // namespace client

template <>
inline constexpr auto client::wire::fields<client::HttpTestServer> =
    wire::table(wire::field("Name", "name", &client::HttpTestServer::Name),
                wire::field("Host", "host", &client::HttpTestServer::Host));
template <>
inline constexpr auto client::wire::fields<client::HttpTestDoc> =
    wire::table(wire::field("Server", "server", &client::HttpTestDoc::Server, wire::kAlways));

namespace client {
namespace {

using testsupport::Simulator;
using testsupport::SimulatorOptions;
using ServerDoc = HttpTestDoc;

// Trusts the simulator's test CA for the exchanges of one test.
class ClientHttpE2E : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SSL_CERT_FILE", sim.caFile().c_str(), 1); }
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  std::string url(const std::string& path) const { return "https://" + sim.address() + path; }
  Headers auth() const { return standardHeaders("Q42 " + SimulatorOptions{}.signature); }

  Simulator sim;
};

TEST_F(ClientHttpE2E, HostWithPortReachesThatPortWithCanonicalHeaders) {
  HttpResult r = DoHttp("POST", url("/devcfg/v3/slb/server"),
                        std::string(R"({"server":{"name":"s1","host":"10.0.0.1"}})"),
                        {{"accept", "application/json"},
                         {"content-type", "application/json"},
                         {"AUTHORIZATION", "Q42 " + SimulatorOptions{}.signature}});
  ASSERT_FALSE(r.err) << r.err->message;
  EXPECT_EQ(r.reply->code, 200);
  EXPECT_EQ(r.reply->status, "200 OK");
  EXPECT_EQ(r.reply->body, R"({"server":{"name":"s1","host":"10.0.0.1"}})");

  auto seen = sim.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/devcfg/v3/slb/server");
  EXPECT_EQ(seen[0].headers.value("Accept", ""), "application/json");
  EXPECT_EQ(seen[0].headers.value("Content-Type", ""), "application/json");
  EXPECT_EQ(seen[0].headers.value("Authorization", ""), "Q42 " + SimulatorOptions{}.signature);
  EXPECT_EQ(seen[0].headers.value("Host", ""), sim.address());
  EXPECT_EQ(seen[0].headers.value("Content-Length", ""), std::to_string(seen[0].body.size()));
  EXPECT_FALSE(seen[0].headers.contains("Expect"));
  EXPECT_EQ(sim.object("slb/server", "s1")["server"]["host"], "10.0.0.1");
}

TEST_F(ClientHttpE2E, CompressedRepliesAreDecompressed) {
  std::string big(200000, 'x');
  sim.putObject("slb/server", "s1", {{"server", {{"name", "s1"}, {"host", big}}}});
  // Compression the client offered, and compression it did not ask for.
  for (bool forced : {false, true}) {
    if (forced) sim.fault("GET", "/devcfg/v3/slb/server/s1", "gzip");
    HttpResult r = DoHttp("GET", url("/devcfg/v3/slb/server/s1"), std::nullopt, auth());
    ASSERT_FALSE(r.err) << r.err->message;
    ServerDoc doc;
    ASSERT_FALSE(wire::decode(r.reply->body, doc)) << r.reply->body.substr(0, 100);
    EXPECT_EQ(doc.Server.Host, big);
  }
  EXPECT_NE(sim.requests().at(0).headers.value("Accept-Encoding", "").find("gzip"),
            std::string::npos);
}

// However the device frames its reply, and however it is named, DoHttp returns what came: a
// body in chunks whole, a body that breaks off after its header with what arrived of it, and
// the same reply from a host name (looked up) as from an address (connected to as it is).
TEST_F(ClientHttpE2E, RepliesArriveAsTheDeviceFramedThem) {
  sim.putObject("slb/server", "s1",
                {{"server", {{"name", "s1"}, {"host", std::string(30000, 'c')}}}});
  const std::string path = "/devcfg/v3/slb/server/s1";
  const std::string port = sim.address().substr(sim.address().rfind(':'));
  HttpResult plain = DoHttp("GET", url(path), std::nullopt, auth());
  ASSERT_FALSE(plain.err) << plain.err->message;
  const std::string whole = plain.reply->body;
  struct Case {
    const char* what;
    const char* fault;  // "" for none
    const char* host;
    std::string body;
  };
  const Case cases[] = {
      {"a body in chunks", "chunked", "127.0.0.1", whole},
      {"a body that breaks off halfway", "truncated", "127.0.0.1",
       whole.substr(0, whole.size() / 2)},
      {"a host name", "", "localhost", whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.fault) sim.fault("GET", path, c.fault);
    HttpResult r =
        DoHttp("GET", "https://" + std::string(c.host) + port + path, std::nullopt, auth());
    ASSERT_FALSE(r.err) << r.err->message;
    EXPECT_EQ(r.reply->code, 200);
    EXPECT_EQ(r.reply->body, c.body);
    EXPECT_EQ(sim.requests().back().headers.value("Host", ""), c.host + port);
  }
}

// Names travel as one percent-encoded path segment; the device decodes them (routes: each
// part around the literal "+/").
TEST_F(ClientHttpE2E, EncodedNamesAddressTheirObjects) {
  const std::string name = "a/b?c#d%e f";
  HttpResult made = DoHttp("POST", url("/devcfg/v3/slb/server"),
                           nlohmann::json{{"server", {{"name", name}}}}.dump(), auth());
  ASSERT_FALSE(made.err);
  EXPECT_EQ(made.reply->code, 200);
  HttpResult got =
      DoHttp("GET", url("/devcfg/v3/slb/server/" + pathSegment(name)), std::nullopt, auth());
  ASSERT_FALSE(got.err);
  EXPECT_EQ(got.reply->code, 200) << got.reply->body;
  EXPECT_EQ(sim.requests().back().path, "/devcfg/v3/slb/server/a%2Fb%3Fc%23d%25e%20f");

  sim.putObject("ip/route/rib", "10.1.1.0+/24",
                {{"rib", {{"ip-dest-addr", "10.1.1.0"}, {"ip-mask", "24"}}}});
  HttpResult route =
      DoHttp("DELETE",
             url("/devcfg/v3/ip/route/rib/" + pathSegment("10.1.1.0") + "+/" + pathSegment("24")),
             std::nullopt, auth());
  ASSERT_FALSE(route.err);
  EXPECT_EQ(route.reply->code, 200) << route.reply->body;
  EXPECT_TRUE(sim.object("ip/route/rib", "10.1.1.0+/24").is_null());
}

TEST_F(ClientHttpE2E, ErrorStatusIsAReplyNotAFailure) {
  HttpResult r = DoHttp("GET", url("/devcfg/v3/slb/server/nope"), std::nullopt, auth());
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.reply->status, "404 Not Found");
  EXPECT_EQ(deviceMessage(r.reply->body), "Object specified does not exist");
}

TEST_F(ClientHttpE2E, UnbuildableRequestsSendNothing) {
  for (const char* bad : {"https://127.0.0.1:1 2/devcfg/v3/auth", "ht!tp://x/", "https:///x",
                          "http://127.0.0.1/devcfg/v3/auth", "https://127.0.0.1:65536/x",
                          "https://127.0.0.1:99999999999999999999/x"}) {
    HttpResult r = DoHttp("GET", bad, std::nullopt, {});
    EXPECT_TRUE(r.err) << bad;
    EXPECT_FALSE(r.reply) << bad;
  }
  HttpResult injected = DoHttp("GET", url("/devcfg/v3/slb/server/x"), std::nullopt,
                               {{"Authorization", "Q42 a\r\nX-Evil: 1"}});
  EXPECT_TRUE(injected.err);
  EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ClientHttpE2E, ProxySettingsAreIgnored) {
  setenv("https_proxy", "http://127.0.0.1:1", 1);
  setenv("HTTPS_PROXY", "http://127.0.0.1:1", 1);
  setenv("all_proxy", "http://127.0.0.1:1", 1);
  HttpResult r = DoHttp("GET", url("/devcfg/v3/slb/server/nope"), std::nullopt, auth());
  unsetenv("https_proxy");
  unsetenv("HTTPS_PROXY");
  unsetenv("all_proxy");
  ASSERT_FALSE(r.err) << r.err->message;
  EXPECT_EQ(r.reply->code, 404);
}

TEST(ClientHttpTrustE2E, UntrustedOrWrongNameCertificatesFailTheExchange) {
  Simulator other({.certName = "device.example.invalid"});
  Simulator plain;
  // The right CA but a certificate for another name.
  setenv("SSL_CERT_FILE", other.caFile().c_str(), 1);
  HttpResult wrongName =
      DoHttp("GET", "https://" + other.address() + "/devcfg/v3/slb/server/x", std::nullopt, {});
  // A certificate from a CA nobody trusts (only the other simulator's CA is trusted).
  HttpResult untrusted =
      DoHttp("GET", "https://" + plain.address() + "/devcfg/v3/slb/server/x", std::nullopt, {});
  unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(wrongName.err);
  EXPECT_FALSE(wrongName.reply);
  ASSERT_TRUE(untrusted.err);
  EXPECT_FALSE(untrusted.reply);
  EXPECT_TRUE(other.requests().empty());
  EXPECT_TRUE(plain.requests().empty());
}

// A scoped IPv6 address ("%25" and the zone in the URL) is checked like any address: the
// certificate must name it.
TEST(ClientHttpTrustE2E, ZonedAddressIsVerified) {
  Simulator right({.listenHost = "::1"});
  Simulator other({.certName = "device.example.invalid", .listenHost = "::1"});
  auto get = [](const Simulator& sim) {
    setenv("SSL_CERT_FILE", sim.caFile().c_str(), 1);
    std::string port = sim.address().substr(sim.address().rfind(':'));
    HttpResult r =
        DoHttp("GET", "https://[::1%25lo]" + port + "/devcfg/v3/slb/server/x", std::nullopt, {});
    unsetenv("SSL_CERT_FILE");
    return r;
  };
  HttpResult ok = get(right);
  ASSERT_FALSE(ok.err) << ok.err->message;
  EXPECT_EQ(ok.reply->code, 401);
  EXPECT_EQ(right.requests().at(0).headers.value("Host", ""), right.address());
  HttpResult wrong = get(other);
  EXPECT_TRUE(wrong.err);
  EXPECT_TRUE(other.requests().empty());
  // A zone not written as "%25" is a malformed URL.
  EXPECT_TRUE(DoHttp("GET", "https://[::1%lo]:1/x", std::nullopt, {}).err);
}

TEST(ClientHttpTrustE2E, CertificateDirectoryIsHonoured) {
  Simulator sim;
  // A hashed directory as c_rehash makes it: <subject hash>.0 holds the CA.
  char tmpl[] = "/tmp/ferrox-cadir-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  std::string dir = tmpl;
  FILE* f = fopen(sim.caFile().c_str(), "r");
  ASSERT_TRUE(f);
  X509* ca = PEM_read_X509(f, nullptr, nullptr, nullptr);
  fclose(f);
  ASSERT_TRUE(ca);
  char hashed[32];
  snprintf(hashed, sizeof hashed, "%08lx.0", X509_subject_name_hash(ca));
  X509_free(ca);
  std::filesystem::copy_file(sim.caFile(), dir + "/" + hashed);
  setenv("SSL_CERT_DIR", dir.c_str(), 1);
  HttpResult r =
      DoHttp("GET", "https://" + sim.address() + "/devcfg/v3/slb/server/x", std::nullopt, {});
  unsetenv("SSL_CERT_DIR");
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(r.err) << r.err->message;
  EXPECT_EQ(r.reply->code, 401);
}

TEST(ClientHttpUnreachableE2E, NoListenerFailsTheExchange) {
  HttpResult r = DoHttp("GET", "https://127.0.0.1:1/devcfg/v3/auth", std::nullopt, {});
  ASSERT_TRUE(r.err);
  EXPECT_FALSE(r.reply);
  EXPECT_NE(r.err->message.find("127.0.0.1"), std::string::npos) << r.err->message;
}

// Each fault mode of the simulator reaches the caller of an endpoint as its outcome.
TEST_F(ClientHttpE2E, FaultModesBecomeOutcomes) {
  sim.putObject("slb/server", "s1", {{"server", {{"name", "s1"}}}});
  SetExchangeLimits({.connectSeconds = 5, .idleSeconds = 1});
  struct Case {
    const char* mode;
    int arg;
    Outcome::Kind kind;
    long status;
  };
  const Case cases[] = {
      {"html", 0, Outcome::Kind::Undecodable, 200},
      {"html", 502, Outcome::Kind::DeviceError, 502},
      {"empty", 0, Outcome::Kind::Undecodable, 200},
      {"empty", 204, Outcome::Kind::Undecodable, 204},
      {"status", 500, Outcome::Kind::DeviceError, 500},
      {"status", 404, Outcome::Kind::NotFound, 404},
      {"drop", 0, Outcome::Kind::ExchangeFailed, 0},
      {"delay", 200, Outcome::Kind::Success, 200},        // within the limit
      {"delay", 3000, Outcome::Kind::ExchangeFailed, 0},  // beyond it
  };
  for (const Case& c : cases) {
    sim.fault("GET", "/devcfg/v3/slb/server/", c.mode, c.arg);
    auto got = fetchDocument<ServerDoc>("GET", url("/devcfg/v3/slb/server/s1"), auth());
    EXPECT_EQ(got.outcome.kind, c.kind) << c.mode << " " << c.arg;
    EXPECT_EQ(got.outcome.status, c.status) << c.mode << " " << c.arg;
    // The exchange's error is reported exactly when the exchange failed.
    EXPECT_EQ(got.outcome.kind == Outcome::Kind::ExchangeFailed && !got.outcome.message.empty(),
              c.kind == Outcome::Kind::ExchangeFailed)
        << c.mode;
  }
  SetExchangeLimits({});
  // Without a fault the same request succeeds, and a send reports the device's rejection.
  auto ok = fetchDocument<ServerDoc>("GET", url("/devcfg/v3/slb/server/s1"), auth());
  EXPECT_EQ(ok.outcome.kind, Outcome::Kind::Success);
  EXPECT_EQ(ok.record->Server.Name, "s1");
  ServerDoc dup;
  dup.Server.Name = "s1";
  Outcome rejected = sendDocument("POST", url("/devcfg/v3/slb/server"), dup, auth());
  EXPECT_EQ(rejected.kind, Outcome::Kind::DeviceError);
  EXPECT_EQ(rejected.status, 400);
  EXPECT_EQ(rejected.message, "Object already exists");
  Outcome unauthorized =
      sendDocument("PUT", url("/devcfg/v3/slb/server/s1"), dup, standardHeaders("Q42 wrong"));
  EXPECT_EQ(unauthorized.kind, Outcome::Kind::DeviceError);
  EXPECT_EQ(unauthorized.status, 401);
}

}  // namespace
}  // namespace client
