// Values of a certain form, checked under real Terraform before anything reaches the device: port
// numbers, IPv4 and IPv6 addresses, network masks, and whole numbers beyond the signed 64-bit
// range for every integer attribute. One table of cases: the good ones validate together
// without a word; each bad one is its own error that names the attribute, the value and the
// allowed form; a plan with a bad value sends nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/simulator.h"
#include "support/terraform.h"

namespace {

using testsupport::RunResult;
using testsupport::Simulator;
using testsupport::TerraformWorkspace;

struct Case {
  const char* type;    // resource type without "ferrox_"
  const char* body;    // the resource's body (its identity attributes are added)
  const char* detail;  // "" for a good value; else the error's detail, whole
};

const std::vector<Case> kCases = {
    // Port numbers.
    {"server", "port_list {\n port_number = 0\n}", ""},
    {"server", "port_list {\n port_number = 65535\n}", ""},
    {"server", "port_list {\n port_number = 65536\n}",
     "port_list.0.port_number is 65536; a port number is a whole number from 0 to 65535."},
    {"virtual_server", "port_list {\n port_number = -1\n}",
     "port_list.0.port_number is -1; a port number is a whole number from 0 to 65535."},
    {"service_group", "member_list {\n name = \"web1\"\n port = 70000\n}",
     "member_list.0.port is 70000; a port number is a whole number from 0 to 65535."},
    // IPv4 addresses.
    {"virtual_server", "ip_address = \"192.0.2.10\"", ""},
    {"virtual_server", "ip_address = \"192.0.2.300\"",
     "ip_address is \"192.0.2.300\", not an IPv4 address: four numbers from 0 to 255 separated "
     "by dots, such as 192.0.2.10."},
    {"virtual_server", "ip_address = \"vip.example.net\"",
     "ip_address is \"vip.example.net\", not an IPv4 address: four numbers from 0 to 255 "
     "separated by dots, such as 192.0.2.10."},
    {"rib_route", "ip_nexthop_ipv4 {\n ip_next_hop = \"10.0.0.1.5\"\n}",
     "ip_nexthop_ipv4.0.ip_next_hop is \"10.0.0.1.5\", not an IPv4 address: four numbers from 0 "
     "to 255 separated by dots, such as 192.0.2.10."},
    // IPv6 addresses.
    {"server", "server_ipv6_addr = \"2001:db8::11\"", ""},
    {"server", "server_ipv6_addr = \"2001:db8::g\"",
     "server_ipv6_addr is \"2001:db8::g\", not an IPv6 address such as 2001:db8::10."},
    // Network masks, both forms.
    {"ethernet",
     "ethernet_list {\n ifnum = 1\n ip {\n address_list {\n ipv4_address = \"10.0.0.2\"\n "
     "ipv4_netmask = \"255.255.255.0\"\n }\n }\n}",
     ""},
    {"ethernet",
     "ethernet_list {\n ifnum = 2\n ip {\n address_list {\n ipv4_address = \"10.0.1.2\"\n "
     "ipv4_netmask = \"255.0.255.0\"\n }\n }\n}",
     "ethernet_list.0.ip.0.address_list.0.ipv4_netmask is \"255.0.255.0\", not a network mask: "
     "a prefix length from 0 to 32 such as 24, or a dotted mask such as 255.255.255.0."},
    // Whole numbers beyond int64_t, for any integer attribute.
    {"ethernet",
     "ethernet_list {\n ifnum = 9223372036854775807\n ip {\n address_list {\n ipv4_address = "
     "\"10.0.2.2\"\n }\n }\n}",
     ""},
    {"ethernet",
     "ethernet_list {\n ifnum = 9223372036854775808\n ip {\n address_list {\n ipv4_address = "
     "\"10.0.3.2\"\n }\n }\n}",
     "ethernet_list.0.ifnum is 9223372036854775808, outside the range of a whole number the "
     "device takes: from -9223372036854775808 to 9223372036854775807."},
    {"server", "conn_limit = -9223372036854775809",
     "conn_limit is -9223372036854775809, outside the range of a whole number the device takes: "
     "from -9223372036854775808 to 9223372036854775807."},
};

// The resource's identity attributes, so that only the case's value can be wrong.
std::string identity(const std::string& type, int n) {
  if (type == "rib_route") {
    return "ip_dest_addr = \"10.9." + std::to_string(n) + ".0\"\nip_mask = \"24\"\n";
  }
  if (type == "ethernet") return "";
  return "name = \"case-" + std::to_string(n) + "\"\n";
}

std::string configOf(bool good) {
  std::string out = "provider \"ferrox\" {}\n";
  for (size_t i = 0; i < kCases.size(); ++i) {
    const Case& c = kCases[i];
    if ((*c.detail == '\0') != good) continue;
    int n = static_cast<int>(i);
    out += "resource \"ferrox_" + std::string(c.type) + "\" \"case_" + std::to_string(n) +
           "\" {\n" + identity(c.type, n) + c.body + "\n}\n";
  }
  return out;
}

// Terraform wraps long lines: each line break and the blanks around it as one blank.
std::string flat(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') ch = ' ';
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  return out;
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FerroxValidationE2E, GoodValuesValidate) {
  TERRAFORM_OR_SKIP();
  TerraformWorkspace ws;
  ws.writeConfig(configOf(true));
  ASSERT_EQ(ws.init().exitCode, 0);
  RunResult r = ws.run({"validate"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
}

TEST(FerroxValidationE2E, EachBadValueIsOneErrorNamingTheAttributeAndTheForm) {
  TERRAFORM_OR_SKIP();
  TerraformWorkspace ws;
  ws.writeConfig(configOf(false));
  ASSERT_EQ(ws.init().exitCode, 0);
  RunResult r = ws.run({"validate"});
  EXPECT_EQ(r.exitCode, 1);
  const std::string all = flat(r.out + r.err);
  size_t bad = 0;
  for (size_t i = 0; i < kCases.size(); ++i) {
    if (*kCases[i].detail == '\0') continue;
    ++bad;
    SCOPED_TRACE(kCases[i].body);
    EXPECT_NE(all.find(flat(kCases[i].detail)), std::string::npos) << all;
    EXPECT_NE(all.find("with ferrox_" + std::string(kCases[i].type) + ".case_" + std::to_string(i)),
              std::string::npos)
        << all;
  }
  EXPECT_EQ(countOf(all, "Error: "), bad) << all;
}

TEST(FerroxValidationE2E, PlanWithABadValueSendsNothing) {
  TERRAFORM_OR_SKIP();
  Simulator sim;
  TerraformWorkspace ws;
  ws.useDevice(sim.caFile(), sim.address());
  ws.writeConfig(
      "provider \"ferrox\" {}\n"
      "resource \"ferrox_ethernet\" \"uplink\" {\n"
      "  ethernet_list {\n"
      "    ifnum = 18446744073709551617\n"
      "    ip {\n"
      "      address_list {\n"
      "        ipv4_address = \"10.0.0.2\"\n"
      "      }\n"
      "    }\n"
      "  }\n"
      "}\n");
  ASSERT_EQ(ws.init().exitCode, 0);
  int code = -1;
  RunResult r = ws.plan(&code);
  EXPECT_EQ(code, 1) << r.out << r.err;
  EXPECT_NE(flat(r.out + r.err).find("ethernet_list.0.ifnum is 18446744073709551617"),
            std::string::npos)
      << r.out << r.err;
  r = ws.apply();
  EXPECT_EQ(r.exitCode, 1);
  for (const auto& q : sim.requests()) {
    EXPECT_EQ(q.path.find("/interface/"), std::string::npos) << q.method << " " << q.path;
  }
}

}  // namespace
