// The diagnostic lines of the request pattern, channel by channel and in order, for every path
// of an exchange (decoded reply, undecodable reply, no reply), for the endpoints with lines of
// their own (routes, ethernet interfaces) and for the delete failures of the resource types.
// Each case runs in a child process against the simulator over HTTPS.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "client/Ethernet.h"
#include "client/RibRoute.h"
#include "client/Server.h"
#include "ferrox/ferrox.h"
#include "ferrox/resource_ferrox_rib_route.h"
#include "ferrox/resource_ferrox_server.h"
#include "ferrox/resource_ferrox_service_group.h"
#include "support/channels.h"
#include "support/resource_data.h"
#include "support/simulator.h"

namespace {

using testsupport::Simulator;

// The messages of a channel: the file log's "My app Name file.cpp:12: " and the standard-error
// log's "2006/01/02 15:04:05 " taken off each line; a continuation line stays as it is.
std::string messages(const std::string& text, const std::regex& stamp) {
  // Works line by line, so that the "^" of a stamp is tried at the start of each line. Every line
  // gets its break back, so a text whose last line has none gains one, while an empty text stays
  // empty.
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) out += std::regex_replace(line, stamp, "") + "\n";
  return out;
}
// File name and line number are matched by shape only, so the expected lines still hold when a
// logging call moves within its source.
const std::regex kFileStamp(R"(^My app Name [A-Za-z_]+\.(cpp|h):\d+: )");
const std::regex kDateStamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");

// `text` is `pattern`, where "*" stands for any text within one line (error messages).
::testing::AssertionResult matches(const std::string& text, const std::string& pattern) {
  // Builds a regular expression in which "*" is the only special character of the pattern: "{*}"
  // becomes "\{[^\n]*\}". Since "*" is handled first, it is not in the list of characters to
  // escape.
  std::string re;
  for (char c : pattern) {
    if (c == '*') {
      re += "[^\n]*";
    } else {
      if (std::string_view("\\^$.|?+()[]{}").find(c) != std::string_view::npos) re += '\\';
      re += c;
    }
  }
  // regex_match needs the whole text to fit, and "*" cannot cross a line break. An extra, absent
  // or reordered line therefore fails, and an empty pattern accepts only an empty channel.
  if (std::regex_match(text, std::regex(re))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got:\n" << text << "\nwanted:\n" << pattern;
}

// One row of the table below. `device` runs in the test process before the child starts, so the
// simulator is ready when `call` sends its first request.
struct Case {
  const char* what;
  std::function<void(Simulator&)> device;  // how the device answers
  std::function<void()> call;              // runs in the child
  std::string fileLog, stdErr, stdOut;     // patterns
};

// One simulator serves all the rows. Each row sets up the device's answers, makes its call in a
// child and compares the three captured channels with its patterns; order is checked within a
// channel, not between channels.
TEST(ClientEndpointLinesE2E, EachChannelCarriesItsLinesInOrder) {
  Simulator sim;
  const std::string host = sim.address();
  // The token has to carry the signature the simulator expects; a request with a wrong one is
  // answered 401.
  const std::string token = "Q42 " + testsupport::SimulatorOptions{}.signature;
  const std::any meta = ferrox::Ferrox{.Host = host, .Token = token};
  const std::string routes = "/devcfg/v3/ip/route/rib";
  // A route's id is its address and mask joined by "+/", and the same text ends its URL path.
  const std::string route = routes + "/10.1.1.0+/24";

  // Only the address and the mask are set, and `ribJson`, the payload expected for this record,
  // holds only those two: the empty fields are left out.
  client::Rib rib;
  rib.UUID.IPDestAddr = "10.1.1.0";
  rib.UUID.IPMask = "24";
  const std::string ribJson = R"({"rib":{"ip-dest-addr":"10.1.1.0","ip-mask":"24"}})";
  client::Server server;
  server.Name.Name = "s1";
  // A std::map is ordered by key, so interface 1 comes before interface 2 and the expected lines
  // have a fixed order.
  std::map<int64_t, client::Ethernet> ethernets;
  ethernets[1].UUID.Ifnum = 1;
  ethernets[2].UUID.Ifnum = 2;
  // The body the simulator sends with its "status" fault for code 500. The ethernet row expects it
  // whole after "HTTP Response - ", while the delete rows expect only its "msg", inside the error
  // text.
  const std::string failed500 =
      R"({"response":{"status":"fail","err":{"code":500,"msg":"Simulated failure"}}})";

  // Delete of one object of a resource type, the device answering 500.
  auto destroy = [&](sdk::Resource resource, const nlohmann::json& config, const char* id) {
    // The closure runs after `destroy` has returned, so it copies the parameters. `meta` can be
    // held by reference because it lives until the end of the test, and `id` is a pointer, so it
    // has to be given a string literal or other text that lasts as long.
    return [resource, config, id, &meta] {
      sdk::ResourceData d = testsupport::resourceData(resource, config);
      d.SetId(id);
      resource.destroy(d, meta);
    };
  };

  // In each row the last three texts are the file log, standard error and standard output, in that
  // order. An empty one states that the channel must stay silent, which is how a row shows that a
  // failure is reported on one log and not on the other.
  const Case cases[] = {
      {"a fetch that decodes", [&](Simulator& s) { s.faultWithBody("GET", route, 200, ribJson); },
       [&] { client::GetRibRoute(token, host, "10.1.1.0+/24"); },
       "[INFO] inside do http\n[INFO] status -200 OK\n"
       "[INFO] GET REQ RES.......................... {{[] []  10.1.1.0 [] [] 24 }}\n",
       "", "{{[] []  10.1.1.0 [] [] 24 }}"},
      {"a fetch whose reply does not decode", [&](Simulator& s) { s.fault("GET", route, "html"); },
       [&] { client::GetRibRoute(token, host, "10.1.1.0+/24"); },
       "[INFO] inside do http\n[INFO] status -200 OK\n", "", "Unmarshal error *\n"},
      // The device is asked whether it still holds the route (it does not: it is gone).
      {"a delete without a reply", [&](Simulator& s) { s.fault("DELETE", route, "drop"); },
       [&] { client::DeleteRibRoute(token, "10.1.1.0+/24", host); },
       "[INFO] inside do http\n[INFO] error \nThe HTTP request failed with error \n *\n"
       "[INFO] The reply to the delete was lost: asking the device whether it still holds the "
       "object\n[INFO] inside do http\n[INFO] status -404 Not Found\n"
       "[INFO] GET REQ RES.......................... {{[] []   [] []  }}\n",
       "", "The HTTP request failed with error *\n{{[] []   [] []  }}"},
      {"a send the device answers",
       [&](Simulator& s) { s.faultWithBody("POST", "/devcfg/v3/slb/server", 201, "{}"); },
       [&] { client::PostServer(token, server, host); },
       R"([INFO] input payload bytes - {"server":{"name":"s1"}})"
       "\n[INFO] inside do http\n[INFO] status -201 Created\nresponse Body: {}\n",
       "", "response Body: {}\n"},
      {"a send whose reply does not decode",
       [&](Simulator& s) { s.fault("PUT", "/devcfg/v3/slb/server/s1", "empty", 204); },
       [&] { client::PutServer(token, "s1", server, host); },
       "[INFO] received V  --s1\n"
       R"([INFO] input payload bytes - {"server":{"name":"s1"}})"
       "\n[INFO] inside do http\n[INFO] status -204 No Content\n",
       "", "Unmarshal error *\n"},
      {"a route's POST: headers and address lines",
       [&](Simulator& s) { s.faultWithBody("POST", routes, 200, "{}"); },
       [&] { client::PostRibRoute(token, rib, host); },
       "[INFO] Headers - application/json,application/json\n[INFO] input payload bytes - " +
           ribJson + "\nThe HTTP request url \n https://" + host + routes +
           "\n[INFO] inside do http\n[INFO] status -200 OK\nresponse Body: {}\n",
       "", "response Body: {}\n"},
      {"a route's PUT without a reply", [&](Simulator& s) { s.fault("PUT", route, "drop"); },
       [&] { client::PutRibRoute(token, "10.1.1.0+/24", rib, host); },
       "[INFO] input payload bytes - " + ribJson + "\nThe HTTP request URL\n https://" + host +
           route +
           "\n[INFO] inside do http\n[INFO] error \nThe HTTP request failed with error \n *\n",
       "", "The HTTP request failed with error *\n"},
      {"ethernet PUTs: a refused one and one without a reply",
       [&](Simulator& s) {
         // The refusal of interface 1 does not end the call: the lines of iteration 2 are still
         // expected. It shows in the file log only, so standard output has no line for it.
         s.fault("PUT", "/devcfg/v3/interface/ethernet/1", "status", 500);
         // Faults are set by path, so the two PUTs of one call can fail in different ways. This
         // one gets no reply, and its failure appears on standard output too.
         s.fault("PUT", "/devcfg/v3/interface/ethernet/2", "drop");
       },
       [&] { client::PutEthernet(token, ethernets, host); },
       "[INFO] Iteration - 1\n[INFO] Headers - application/json,application/json\n"
       R"([INFO] input payload bytes - {"ethernet":{"ip":{},"ifnum":1}})"
       "\n[INFO] inside do http\n[INFO] status -500 Internal Server Error\n"
       "HTTP Response - " +
           failed500 +
           "\n[INFO] Iteration - 2\n[INFO] Headers - application/json,application/json\n"
           R"([INFO] input payload bytes - {"ethernet":{"ip":{},"ifnum":2}})"
           "\n[INFO] inside do http\n[INFO] error \nThe HTTP request failed with error \n *\n",
       "", "The HTTP request failed with error *\n"},
      {"a service group's refused delete: the failure line on standard error",
       [&](Simulator& s) { s.fault("DELETE", "/devcfg/v3/slb/service-group/sg1", "status"); },
       destroy(ferrox::resourceServiceGroup(), {{"name", "sg1"}}, "sg1"),
       "[INFO] Deleting service group (Inside resourceServiceGroupDelete) sg1\n"
       "[INFO] inside do http\n[INFO] status -500 Internal Server Error\n"
       "[INFO] GET REQ RES.......................... {*}\n",
       "[ERROR] Unable to Delete service group  (sg1) (The device answered 500 Internal Server "
       "Error: Simulated failure)\n",
       "{*}"},
      // The device still holds the server when asked: the delete failed.
      {"a real server's delete without a reply: the failure line on standard error",
       [&](Simulator& s) {
         // The server has to exist, because after the lost reply the client asks for it with a
         // GET. The 200 it gets here makes the delete a failure; without the object the answer
         // would be 404 and the delete would count as done, as in the route's row above.
         s.putObject("slb/server", "s1", {{"server", {{"name", "s1"}}}});
         // The fault is for DELETE only, so the GET that follows is answered normally.
         s.fault("DELETE", "/devcfg/v3/slb/server/s1", "drop");
       },
       destroy(ferrox::resourceServer(), {{"name", "s1"}}, "s1"),
       "[INFO] Deleting server (Inside resourceServerDelete) s1\n[INFO] inside do http\n"
       "[INFO] error \nThe HTTP request failed with error \n *\n"
       "[INFO] The reply to the delete was lost: asking the device whether it still holds the "
       "object\n[INFO] inside do http\n[INFO] status -200 OK\n"
       "[INFO] GET REQ RES.......................... *\n",
       "[ERROR] Unable to Delete server  (s1) (Delete \"https://" + host +
           "/devcfg/v3/slb/server/s1\": *; the device still holds the object)\n",
       "The HTTP request failed with error *\n*"},
      {"a route's refused delete: the failure line on the file log",
       [&](Simulator& s) { s.fault("DELETE", route, "status"); },
       destroy(ferrox::resourceRibRoute(), {{"ip_dest_addr", "10.1.1.0"}, {"ip_mask", "24"}},
               "10.1.1.0+/24"),
       "[INFO] Deleting route (Inside resourceRibRouteDelete) 10.1.1.0+/24\n"
       "[INFO] inside do http\n[INFO] status -500 Internal Server Error\n"
       "[INFO] GET REQ RES.......................... {{[] []   [] []  }}\n"
       "[ERROR] Unable to Delete route 10.1.1.0+/24 The device answered 500 Internal Server "
       "Error: Simulated failure\n",
       "", "{{[] []   [] []  }}"},
  };
  const std::string ca = sim.caFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows share paths, so faults left from one would spoil the next: the "html" fault on the
    // route's GET would replace the 404 that the row after it expects when the client asks whether
    // the route is gone.
    sim.clearFaults();
    c.device(sim);
    // The callback runs in the child, and the value it returns becomes `exitCode`.
    testsupport::Channels got = testsupport::captureChannels([&] {
      // Makes the child trust the simulator's test CA; without it the HTTPS exchanges would fail
      // on the certificate. Being set in the child, the variable does not change the test process.
      setenv("SSL_CERT_FILE", ca.c_str(), 1);
      c.call();
      return 0;
    });
    // Ends the whole test, not just this row, when a child did not finish normally, and prints
    // everything it wrote.
    ASSERT_EQ(got.exitCode, 0) << got.all();
    EXPECT_TRUE(matches(messages(got.fileLog, kFileStamp), c.fileLog));
    EXPECT_TRUE(matches(messages(got.stdErr, kDateStamp), c.stdErr));
    // Standard output has no stamps and is compared as it came, without messages(). Its patterns
    // therefore also fix the final line break: "response Body: {}\n" has one, the printed record
    // "{*}" has none.
    EXPECT_TRUE(matches(got.stdOut, c.stdOut));
  }
}

}  // namespace
