// The fault matrix: every exchange fault the provider must survive, met by every kind of
// operation, under real Terraform against the simulator over HTTPS. Each cell says what the
// user gets (success, a warning, an error and the words it must hold) and what the state holds
// afterwards; after every cell the state and the device must agree: an object the device holds
// is recorded, and an object recorded untainted is on the device.
//
// The faults that happen before a request is read (a refused connection, a certificate for
// another name) come from a forwarder in front of the simulator that fails every connection
// after the first few; all others are simulator fault modes scoped to the one request.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/forwarder.h"
#include "support/paths.h"
#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using nlohmann::json;
using testsupport::Forwarder;
using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::SimulatorOptions;
using testsupport::TerraformWorkspace;

enum class Op { Login, Create, ReadBack, Refresh, Update, Delete, EthernetPut };
enum class Fault {
  Refused,       // the connection is refused
  WrongCert,     // the device's certificate names another host
  Html,          // 200 with an HTML page (the device acted)
  MultiByte,     // 502 with a non-JSON body of multi-byte text and control sequences
  Empty,         // 200 without a body (the device acted)
  Expired,       // 401 once: the session expired; a new login gives a new signature
  Unauthorized,  // 401 to every request of the operation
  NotFound,      // 404 (refresh and delete: the object was removed on the device)
  ServerError,   // 500
  Late,          // the device acts; its reply comes a byte at a time, past the deadline
  DropBefore,    // the connection drops before the device acts
  DropAfter,     // the device acts, then the connection drops
  Oversized,     // the device acts; its reply is larger than the reply limit
  GzipBomb,      // the device acts; its gzip reply inflates past the reply limit
};

const char* const kOpNames[] = {"Login",  "Create", "ReadBack",   "Refresh",
                                "Update", "Delete", "EthernetPut"};
const char* const kFaultNames[] = {
    "Refused",  "WrongCert",   "Html", "MultiByte",  "Empty",     "Expired",   "Unauthorized",
    "NotFound", "ServerError", "Late", "DropBefore", "DropAfter", "Oversized", "GzipBomb"};
constexpr int kOps = 7, kFaults = 14;

enum class Result { Ok, Warning, Error };
enum class Kept { None, Recorded, Tainted };

struct Expect {
  Result result;
  Kept kept;
  const char* text = "";  // must appear in Terraform's output
};

const char* const kLogin = "FERROX login failed";
const char* const kCreate = "Unable to create service group sg1";
const char* const kRead = "Unable to read service group sg1";
const char* const kUpdate = "Unable to update service group sg1";
const char* const kDelete = "Unable to delete service group sg1";
const char* const kEthernet = "Unable to create ethernet interface 1";
const char* const kLost = "reply was lost";
const char* const kKept = "The device created service group sg1, but reading it back failed";

using R = Result;
using K = Kept;

// What each operation makes of each fault (rows: operations; columns: faults in the order of
// the enumeration).
const Expect kMatrix[kOps][kFaults] = {
    // Login: configuration fails whatever went wrong; nothing is sent after it.
    {{R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin},
     {R::Error, K::None, kLogin}},
    // Create: refused or not sent records nothing; accepted is read back; unknown is asked.
    {{R::Error, K::None, kCreate},
     {R::Error, K::None, kCreate},
     {R::Ok, K::Recorded},
     {R::Error, K::None, kCreate},
     {R::Ok, K::Recorded},
     {R::Ok, K::Recorded},
     {R::Error, K::None, kCreate},
     {R::Error, K::None, kCreate},
     {R::Error, K::None, kCreate},
     {R::Warning, K::Recorded, kLost},
     {R::Error, K::None, kCreate},
     {R::Warning, K::Recorded, kLost},
     {R::Warning, K::Recorded, kLost},
     {R::Warning, K::Recorded, kLost}},
    // Read-back after an accepted create: 404 taints; any other failure keeps it with a warning.
    {{R::Warning, K::Recorded, kKept},
     {R::Warning, K::Recorded, kKept},
     {R::Warning, K::Recorded, kKept},
     {R::Warning, K::Recorded, kKept},
     {R::Warning, K::Recorded, kKept},
     {R::Ok, K::Recorded},
     {R::Warning, K::Recorded, kKept},
     {R::Error, K::Tainted, kCreate},
     {R::Warning, K::Recorded, kKept},
     {R::Warning, K::Recorded, kKept},
     {R::Warning, K::Recorded, kKept},
     {R::Warning, K::Recorded, kKept},
     {R::Warning, K::Recorded, kKept},
     {R::Warning, K::Recorded, kKept}},
    // Refresh: 404 means gone; any other failure is an error and the state stays.
    {{R::Error, K::Recorded, kRead},
     {R::Error, K::Recorded, kRead},
     {R::Error, K::Recorded, kRead},
     {R::Error, K::Recorded, kRead},
     {R::Error, K::Recorded, kRead},
     {R::Ok, K::Recorded},
     {R::Error, K::Recorded, kRead},
     {R::Ok, K::None},
     {R::Error, K::Recorded, kRead},
     {R::Error, K::Recorded, kRead},
     {R::Error, K::Recorded, kRead},
     {R::Error, K::Recorded, kRead},
     {R::Error, K::Recorded, kRead},
     {R::Error, K::Recorded, kRead}},
    // Update: not accepted or unknown keeps the prior state with an error.
    {{R::Error, K::Recorded, kUpdate},
     {R::Error, K::Recorded, kUpdate},
     {R::Ok, K::Recorded},
     {R::Error, K::Recorded, kUpdate},
     {R::Ok, K::Recorded},
     {R::Ok, K::Recorded},
     {R::Error, K::Recorded, kUpdate},
     {R::Error, K::Recorded, kUpdate},
     {R::Error, K::Recorded, kUpdate},
     {R::Error, K::Recorded, kUpdate},
     {R::Error, K::Recorded, kUpdate},
     {R::Error, K::Recorded, kUpdate},
     {R::Error, K::Recorded, kUpdate},
     {R::Error, K::Recorded, kUpdate}},
    // Delete: 2xx or 404 is gone; a lost reply is settled by asking; anything else stays.
    {{R::Error, K::Recorded, kDelete},
     {R::Error, K::Recorded, kDelete},
     {R::Ok, K::None},
     {R::Error, K::Recorded, kDelete},
     {R::Ok, K::None},
     {R::Ok, K::None},
     {R::Error, K::Recorded, kDelete},
     {R::Ok, K::None},
     {R::Error, K::Recorded, kDelete},
     {R::Warning, K::None, kLost},
     {R::Error, K::Recorded, kDelete},
     {R::Warning, K::None, kLost},
     {R::Warning, K::None, kLost},
     {R::Warning, K::None, kLost}},
    // Ethernet PUT: any interface the device did not take is an error; nothing is recorded.
    {{R::Error, K::None, kEthernet},
     {R::Error, K::None, kEthernet},
     {R::Ok, K::Recorded},
     {R::Error, K::None, kEthernet},
     {R::Ok, K::Recorded},
     {R::Ok, K::Recorded},
     {R::Error, K::None, kEthernet},
     {R::Error, K::None, kEthernet},
     {R::Error, K::None, kEthernet},
     {R::Error, K::None, kEthernet},
     {R::Error, K::None, kEthernet},
     {R::Error, K::None, kEthernet},
     {R::Error, K::None, kEthernet},
     {R::Error, K::None, kEthernet}},
};

const char* const kGroupPath = "/devcfg/v3/slb/service-group";
const char* const kMemberPath = "/devcfg/v3/slb/service-group/sg1";
const char* const kEthernetPath = "/devcfg/v3/interface/ethernet/1";

// A proxy's error page: multi-byte characters (3 bytes each) and terminal control sequences.
std::string multiByteBody() {
  std::string page = "\x1b[2J\x1b[31mBad gateway\x07 ";
  for (int i = 0; i < 3000; ++i) page += "\xE2\x98\x83";  // U+2603
  return page;
}

std::string groupConfig(int connRate) {
  return "resource \"ferrox_service_group\" \"g\" {\n  name      = \"sg1\"\n  conn_rate = " +
         std::to_string(connRate) + "\n}\n";
}

const char* const kEthernetConfig = R"(
resource "ferrox_ethernet" "e" {
  ethernet_list {
    ifnum = 1
    mtu   = 1500
    ip {
      address_list {
        ipv4_address = "10.0.0.1"
        ipv4_netmask = "255.255.255.0"
      }
    }
  }
}
)";

// The one recorded resource of the state, or null.
json recordedResource(TerraformWorkspace& ws) {
  json state = json::parse(ws.stateJson(), nullptr, false);
  if (state.is_discarded() || !state.is_object()) return nullptr;
  json resources = state.value("values", json::object())
                       .value("root_module", json::object())
                       .value("resources", json::array());
  return resources.empty() ? json(nullptr) : resources[0];
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Cell {
  Op op;
  Fault fault;
};

std::string cellName(const testing::TestParamInfo<Cell>& info) {
  return std::string(kOpNames[static_cast<int>(info.param.op)]) + "_" +
         kFaultNames[static_cast<int>(info.param.fault)];
}

std::vector<Cell> allCells() {
  std::vector<Cell> out;
  for (int o = 0; o < kOps; ++o) {
    for (int f = 0; f < kFaults; ++f) out.push_back({static_cast<Op>(o), static_cast<Fault>(f)});
  }
  return out;
}

class FerroxFaultMatrixE2E : public testing::TestWithParam<Cell> {
 protected:
  void SetUp() override {
    TERRAFORM_OR_SKIP();
    const Cell& c = GetParam();
    expect_ = kMatrix[static_cast<int>(c.op)][static_cast<int>(c.fault)];
    sim_ = std::make_unique<Simulator>();
    forwarder_ = std::make_unique<Forwarder>(sim_->port());
    // A reply that comes too late meets the test plugin's short exchange limits.
    ws_ = std::make_unique<TerraformWorkspace>(
        c.fault == Fault::Late ? testsupport::testPluginBinary() : std::string());
    std::string trust = readFile(sim_->caFile());
    if (c.fault == Fault::WrongCert) {
      SimulatorOptions other;
      other.certName = "device.other.example";
      other_ = std::make_unique<Simulator>(other);
      trust += readFile(other_->caFile());  // a trusted certificate, but for another name
    }
    std::ofstream(ws_->dir() + "/../trust.pem") << trust;
    ws_->useDevice(ws_->dir() + "/../trust.pem", forwarder_->address());
    if (c.fault == Fault::Late) ws_->setEnv("FERROX_PLUGIN_TEST_EXCHANGE_SECONDS", "3");
    ws_->writeConfig(c.op == Op::EthernetPut ? kEthernetConfig : groupConfig(5));
    RunResult init = ws_->init();
    ASSERT_EQ(init.exitCode, 0) << init.out << init.err;
  }

  // The faulted request of the operation: method and path prefix.
  std::pair<std::string, std::string> target() const {
    switch (GetParam().op) {
      case Op::Login:
        return {"POST", "/devcfg/v3/auth"};
      case Op::Create:
        return {"POST", kGroupPath};
      case Op::ReadBack:
      case Op::Refresh:
        return {"GET", kMemberPath};
      case Op::Update:
        return {"PUT", kMemberPath};
      case Op::Delete:
        return {"DELETE", kMemberPath};
      case Op::EthernetPut:
        return {"PUT", kEthernetPath};
    }
    return {};
  }

  // Exchanges of the command before the faulted one: each is one connection, one login per
  // provider start (Terraform starts the provider for the plan and again for the apply).
  int exchangesBefore() const {
    switch (GetParam().op) {
      case Op::Login:
        return 0;
      case Op::Create:
      case Op::EthernetPut:
        return 2;  // login (plan), login (apply)
      case Op::ReadBack:
        return 3;  // ..., POST
      case Op::Refresh:
        return 1;  // login
      case Op::Update:
        return 3;  // login, GET (plan), login (apply)
      case Op::Delete:
        return 4;  // login, GET (refresh), login (destroy plan), login (apply)
    }
    return 0;
  }

  void arm() {
    const Fault fault = GetParam().fault;
    auto [method, path] = target();
    json doc = {{"method", method}, {"path", path}, {"count", 1}};
    switch (fault) {
      case Fault::Refused:
        forwarder_->refuseAfter(exchangesBefore());
        return;
      case Fault::WrongCert:
        forwarder_->divertAfter(exchangesBefore(), other_->port());
        return;
      case Fault::Html:
        doc.update({{"mode", "html"}, {"act", true}});
        break;
      case Fault::MultiByte:
        doc.update({{"mode", "status"},
                    {"arg", 502},
                    {"body", multiByteBody()},
                    {"content_type", "text/plain; charset=utf-8"}});
        break;
      case Fault::Empty:
        doc.update({{"mode", "empty"}, {"act", true}});
        break;
      case Fault::Expired:
        doc.update({{"mode", "expire"}});
        break;
      case Fault::Unauthorized:
        doc.update({{"mode", "status"}, {"arg", 401}, {"count", 100}});
        break;
      case Fault::NotFound:
        if (GetParam().op == Op::Refresh || GetParam().op == Op::Delete) {
          sim_->deleteObject("slb/service-group", "sg1");  // the device really lost it
          return;
        }
        doc.update({{"mode", "status"}, {"arg", 404}});
        break;
      case Fault::ServerError:
        doc.update({{"mode", "status"}, {"arg", 500}});
        break;
      case Fault::Late:
        doc.update({{"mode", "trickle"}, {"arg", 300}});  // never idle, never done in time
        break;
      case Fault::DropBefore:
        doc.update({{"mode", "drop"}});
        break;
      case Fault::DropAfter:
        doc.update({{"mode", "drop"}, {"act", true}});
        break;
      case Fault::Oversized:
        doc.update({{"mode", "oversized"}});
        break;
      case Fault::GzipBomb:
        doc.update({{"mode", "gzipbomb"}});
        break;
    }
    sim_->addFault(doc);
  }

  // The command whose exchange meets the fault.
  RunResult runOperation() {
    switch (GetParam().op) {
      case Op::Refresh:
        return ws_->run({"apply", "-refresh-only", "-auto-approve"});
      case Op::Update:
        ws_->writeConfig(groupConfig(6));
        return ws_->apply();
      case Op::Delete:
        return ws_->destroy();
      default:
        return ws_->apply();
    }
  }

  bool deviceHolds() {
    if (GetParam().op == Op::EthernetPut) return false;  // interfaces are settings, not objects
    return !sim_->object("slb/service-group", "sg1").is_null();
  }

  Expect expect_{};
  std::unique_ptr<Simulator> sim_, other_;
  std::unique_ptr<Forwarder> forwarder_;
  std::unique_ptr<TerraformWorkspace> ws_;
};

TEST_P(FerroxFaultMatrixE2E, StateAndDeviceAgree) {
  const Cell c = GetParam();
  // The object exists before the operations that need one.
  if (c.op == Op::Refresh || c.op == Op::Update || c.op == Op::Delete) {
    RunResult setup = ws_->apply();
    ASSERT_EQ(setup.exitCode, 0) << setup.out << setup.err;
  }
  sim_->clearRequests();
  arm();
  RunResult r = runOperation();
  const std::string all = r.out + r.err;
  SCOPED_TRACE(all);
  std::string flat = all;  // Terraform wraps long lines: each line break as a blank
  for (char& ch : flat) ch = ch == '\n' ? ' ' : ch;

  // What the user is told.
  switch (expect_.result) {
    case Result::Ok:
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(all.find("Warning:"), std::string::npos);
      break;
    case Result::Warning:
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_NE(all.find("Warning:"), std::string::npos);
      break;
    case Result::Error:
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(all.find("Error:"), std::string::npos);
      break;
  }
  if (*expect_.text) {
    EXPECT_NE(flat.find(expect_.text), std::string::npos) << expect_.text;
  }
  if (c.fault == Fault::MultiByte) {
    // The device's page is quoted escaped, in whole characters.
    EXPECT_NE(flat.find("\\u001b[2J\\u001b[31mBad gateway\\u0007 \xE2\x98\x83"), std::string::npos);
  }
  // Never: a text Terraform refuses, raw control characters, a crash, or the claim that the
  // request did not reach the device when it may have.
  EXPECT_EQ(all.find("invalid UTF-8"), std::string::npos);
  EXPECT_EQ(all.find_first_of("\x1b\x07"), std::string::npos);
  EXPECT_EQ(all.find("Internal error"), std::string::npos);
  EXPECT_EQ(all.find("Plugin did not respond"), std::string::npos);
  if (c.fault != Fault::Refused && c.fault != Fault::WrongCert) {
    EXPECT_EQ(flat.find("did not reach the device"), std::string::npos);
  }
  if (c.fault == Fault::Refused || c.fault == Fault::WrongCert) {
    // The fault met the intended exchange: the ones before it reached the device, no other.
    std::string seen;
    for (const auto& q : sim_->requests()) seen += q.method + " " + q.path + "\n";
    EXPECT_EQ(static_cast<int>(sim_->requests().size()), exchangesBefore()) << seen;
  }

  // What is recorded, and whether it agrees with the device.
  json res = recordedResource(*ws_);
  const bool recorded = res.is_object();
  const bool tainted = recorded && res.value("tainted", false);
  switch (expect_.kept) {
    case Kept::None:
      EXPECT_FALSE(recorded);
      break;
    case Kept::Recorded:
      EXPECT_TRUE(recorded && !tainted) << res.dump();
      break;
    case Kept::Tainted:
      EXPECT_TRUE(tainted) << res.dump();
      break;
  }
  const bool held = deviceHolds();
  if (held) {
    EXPECT_TRUE(recorded) << "the device holds an object the state does not know";
  }
  if (recorded && !tainted && c.op != Op::EthernetPut) {
    EXPECT_TRUE(held) << "the state records an object the device does not hold";
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, FerroxFaultMatrixE2E, testing::ValuesIn(allCells()), cellName);

}  // namespace
