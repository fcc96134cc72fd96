// What each device answer makes of Create, Read, Update and Delete: an error or none, and
// whether the object stays recorded. The decisions are shared by the resource types; the
// service group, through its real endpoints against the simulator, stands for all of them.
// Each case runs in a child process so that its diagnostic lines stay out of the test output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "ferrox/ferrox.h"
#include "ferrox/resource_ferrox_service_group.h"
#include "support/channels.h"
#include "support/resource_data.h"
#include "support/simulator.h"

namespace {

enum class Op { Create, Read, Update, Delete };
const char* const kOpNames[] = {"create", "read", "update", "delete"};

struct Case {
  Op op;
  const char* method;  // the request that misbehaves ("" for none)
  const char* mode;    // simulator fault mode
  int arg;
  bool error;     // the operation returns an error diagnostic
  bool recorded;  // the identity is set afterwards
};

TEST(FerroxOperationOutcomesE2E, DeviceAnswersDecideTheResult) {
  testsupport::Simulator sim;
  const std::string ca = sim.caFile();
  const std::any meta = ferrox::Ferrox{.Host = sim.address(),
                                       .Token = "Q42 " + testsupport::SimulatorOptions{}.signature};
  const sdk::Resource resource = ferrox::resourceServiceGroup();
  const char* const path = "/devcfg/v3/slb/service-group";

  const Case cases[] = {
      {Op::Create, "", "", 0, false, true},
      // accepted without a document, then not found when read back: recorded with the error
      {Op::Create, "POST", "empty", 204, true, true},
      {Op::Create, "POST", "status", 400, true, false},
      {Op::Create, "POST", "status", 404, true, false},
      {Op::Create, "POST", "drop", 0, true, false},
      // accepted, then the read-back fails: recorded, with a warning only (the device holds it)
      {Op::Create, "GET", "status", 500, false, true},
      {Op::Create, "GET", "drop", 0, false, true},
      {Op::Read, "", "", 0, false, true},
      {Op::Read, "GET", "status", 404, false, false},
      {Op::Read, "GET", "status", 401, true, true},
      {Op::Read, "GET", "status", 500, true, true},
      {Op::Read, "GET", "html", 0, true, true},
      {Op::Read, "GET", "empty", 0, true, true},
      {Op::Read, "GET", "drop", 0, true, true},
      {Op::Update, "", "", 0, false, true},
      {Op::Update, "PUT", "status", 500, true, true},
      {Op::Update, "PUT", "drop", 0, true, true},
      {Op::Update, "GET", "status", 404, true, true},
      {Op::Delete, "", "", 0, false, false},
      {Op::Delete, "DELETE", "empty", 204, false, false},
      {Op::Delete, "DELETE", "status", 404, false, false},
      {Op::Delete, "DELETE", "status", 403, true, true},
      {Op::Delete, "DELETE", "status", 500, true, true},
      {Op::Delete, "DELETE", "drop", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << kOpNames[static_cast<int>(c.op)] << ", " << c.method << " "
                                    << c.mode << " " << c.arg);
    sim.clearFaults();
    if (c.op == Op::Create) {
      sim.deleteObject("slb/service-group", "sg1");
    } else {
      sim.putObject("slb/service-group", "sg1", {{"service-group", {{"name", "sg1"}}}});
    }
    if (*c.method) sim.fault(c.method, path, c.mode, c.arg);
    testsupport::Channels got = testsupport::captureChannels([&] {
      setenv("SSL_CERT_FILE", ca.c_str(), 1);
      sdk::ResourceData d = testsupport::resourceData(resource, {{"name", "sg1"}});
      if (c.op != Op::Create) d.SetId("sg1");  // the recorded object
      sdk::Diagnostics diags;
      switch (c.op) {
        case Op::Create:
          diags = resource.create(d, meta);
          break;
        case Op::Read:
          diags = resource.read(d, meta);
          break;
        case Op::Update:
          diags = resource.update(d, meta);
          break;
        case Op::Delete:
          diags = resource.destroy(d, meta);
          break;
      }
      return (diags.hasError() ? 1 : 0) | (d.Id().empty() ? 0 : 2);
    });
    ASSERT_GE(got.exitCode, 0) << got.all();
    EXPECT_EQ((got.exitCode & 1) != 0, c.error) << got.all();
    EXPECT_EQ((got.exitCode & 2) != 0, c.recorded) << got.all();
  }
}

}  // namespace
