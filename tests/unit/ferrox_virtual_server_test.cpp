// The virtual-server document: its field tables against the device's key lists, the schema
// against the document, the documents that configurations produce, and plan-time validation.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "client/VirtualServer.h"
#include "ferrox/resource_ferrox_virtual_server.h"
#include "sdk/ResourceData.h"
#include "sdk/Schema.h"
#include "support/resource_data.h"
#include "support/virtual_server_document.h"

namespace {

using client::wire::fields;
using nlohmann::ordered_json;

using namespace testsupport::vsdoc;

// Holds the virtual-server document against the device's key lists, the schema and hand-written
// bodies. describe turns a record's compile-time field table into lines of name, key and kind that
// must equal the lists, in order. schemaKeys and documentKeys reduce the schema and those same
// lists to sets, so that they can be compared whatever their order. bodyOf and diagnosticsOf then
// run configurations through the mapping and through validation. The primary recordName template
// has no body, so a record type nested in another one needs its own specialization before describe
// can name it.
template <class R>
const char* recordName();
// The returned names must match the spelling used in the key lists. VirtalServerInstanceMain needs
// no specialization, because it is the outermost record and never appears as the kind of a field.
template <>
const char* recordName<client::VirtualServerMain>() {
  return "VirtualServerMain";
}
template <>
const char* recordName<client::PortList>() {
  return "PortList";
}
template <>
const char* recordName<client::ACLNameList>() {
  return "ACLNameList";
}
template <>
const char* recordName<client::ACLIDList>() {
  return "ACLIDList";
}
template <>
const char* recordName<client::QruleScripts>() {
  return "QruleScripts";
}
template <>
const char* recordName<client::AuthCfg>() {
  return "AuthCfg";
}
template <>
const char* recordName<client::MigrateVip>() {
  return "MigrateVip";
}
template <>
const char* recordName<client::SamplingEnable>() {
  return "SamplingEnable";
}

// The branches are chosen at compile time because only lists and optionals have a value_type; with
// an ordinary if, the code would not compile for plain records. An optional record and a plain one
// both read "record X", so the lists do not tell them apart. Integers are recognized only as
// int64_t: a member of another width would fall through to the last branch and find no recordName.
template <class M>
std::string kindName() {
  using client::wire::IsOptional;
  using client::wire::IsVector;
  if constexpr (std::is_same_v<M, int64_t>) {
    return "integer";
  } else if constexpr (std::is_same_v<M, std::string>) {
    return "string";
  } else if constexpr (IsVector<M>::value) {
    return std::string("list of ") + recordName<typename M::value_type>();
  } else if constexpr (IsOptional<M>::value) {
    return std::string("record ") + recordName<typename M::value_type>();
  } else {
    return std::string("record ") + recordName<M>();
  }
}

template <class R>
std::vector<std::string> describe() {
  std::vector<std::string> out;
  // The fold over the comma operator runs from left to right, so the lines come out in the order
  // of the field table. The member access sits inside decltype and is never evaluated; it only
  // yields the member's type, from which const and reference are removed before kindName sees it.
  std::apply(
      [&](const auto&... f) {
        ((out.push_back(std::string(f.name) + " " + f.key + " " +
                        kindName<std::remove_cvref_t<decltype(R{}.*(f.member))>>())),
         ...);
      },
      fields<R>);
  return out;
}

// Fields written even when empty; none is kept off the wire.
template <class R>
std::vector<std::string> alwaysWritten(bool& anyPrivate) {
  // The flag is only ever set to true and never cleared, so a caller can pass the same variable
  // through several calls and check it once at the end.
  std::vector<std::string> out;
  std::apply(
      [&](const auto&... f) {
        // A fold needs an expression for each field, so the two if statements are wrapped in a
        // lambda that is called once per field.
        auto one = [&](const auto& fd) {
          if (fd.marks & client::wire::kPrivate) anyPrivate = true;
          if (!(fd.marks & client::wire::kOmitEmpty)) out.push_back(fd.key);
        };
        (one(f), ...);
      },
      fields<R>);
  return out;
}

// The lines are compared as ordered vectors, so moving a field within a table fails even when its
// key and kind are right. The order matters because encode writes keys in table order.
TEST(FerroxVirtualServerRecords, FieldTablesFollowTheDeviceKeyLists) {
  EXPECT_EQ(describe<client::VirtalServerInstanceMain>(), kVirtalServerInstanceMain);
  EXPECT_EQ(describe<client::VirtualServerMain>(), kVirtualServerMain);
  EXPECT_EQ(describe<client::PortList>(), kPortList);
  EXPECT_EQ(describe<client::ACLNameList>(), kACLNameList);
  EXPECT_EQ(describe<client::ACLIDList>(), kACLIDList);
  EXPECT_EQ(describe<client::QruleScripts>(), kQruleScripts);
  EXPECT_EQ(describe<client::AuthCfg>(), kAuthCfg);
  EXPECT_EQ(describe<client::MigrateVip>(), kMigrateVip);
  EXPECT_EQ(describe<client::SamplingEnable>(), kSamplingEnable);

  // Shared by the calls below, and checked after the last of them.
  bool anyPrivate = false;
  // The outer key is written even for an empty document, which is why an empty configuration still
  // sends {"virtual-server":{}}.
  EXPECT_EQ(alwaysWritten<client::VirtalServerInstanceMain>(anyPrivate),
            std::vector<std::string>{"virtual-server"});
  EXPECT_EQ(alwaysWritten<client::AuthCfg>(anyPrivate), std::vector<std::string>{"aaa-policy"});
  for (auto keys :
       {alwaysWritten<client::VirtualServerMain>(anyPrivate),
        alwaysWritten<client::PortList>(anyPrivate), alwaysWritten<client::ACLNameList>(anyPrivate),
        alwaysWritten<client::ACLIDList>(anyPrivate),
        alwaysWritten<client::QruleScripts>(anyPrivate),
        alwaysWritten<client::MigrateVip>(anyPrivate)}) {
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(keys.empty()) << keys.front();
  }
  EXPECT_FALSE(anyPrivate);
}

// Covers three behaviours of the records without a resource: what an empty record encodes to,
// which blocks a reply leaves unfilled, and how empty fields are rendered.
TEST(FerroxVirtualServerRecords, EmptyRecordAndRenderings) {
  client::VirtalServerInstanceMain vs;
  EXPECT_EQ(client::wire::encode(vs), R"({"virtual-server":{}})");
  // Optional blocks are written only when present; "aaa-policy" then even when empty.
  vs.Name.Protocol.resize(1);
  // Assigning an empty record makes the optional present, which is enough for the block to be
  // written.
  vs.Name.Protocol[0].authCfg = client::AuthCfg{};
  // Two empty entries must both survive as {}, since list entries are not dropped for being empty.
  vs.Name.Protocol[0].ACLName.resize(2);
  vs.Name.migrateVip = client::MigrateVip{};
  EXPECT_EQ(
      client::wire::encode(vs),
      R"({"virtual-server":{"port-list":[{"acl-name-list":[{},{}],"auth-cfg":{"aaa-policy":""}}],"migrate-vip":{}}})");
  // A reply never fills the blocks that only the provider sends: it renders like the same
  // reply without them, an absent block as its empty record.
  client::VirtalServerInstanceMain back;
  // The reply fills every kind of block that must be ignored, and the assertion stops the test if
  // it was not decoded at all.
  ASSERT_FALSE(client::wire::decode(
      R"({"virtual-server":{"name":"web","migrate-vip":{"uuid":"u"},"port-list":[{"port-number":80,"qrule-scripts":[{"qrule":"q"}],"acl-id-list":[{"acl-id":1}],"sampling-enable":[{"counters1":"all"}],"auth-cfg":{"aaa-policy":"p"}}]}})",
      back));
  // Holds just the name and one port with its number, which is all that should remain of the reply
  // above.
  client::VirtalServerInstanceMain plain;
  plain.Name.Name = "web";
  plain.Name.Protocol.resize(1);
  plain.Name.Protocol[0].PortNumber = 80;
  // The rendered text is compared because it shows empty and zero fields as well, so a block
  // filled by mistake would appear as a difference.
  EXPECT_EQ(client::wire::render(back), client::wire::render(plain));
  // Zeros are printed and empty strings leave only their separating spaces. The inner braces hold
  // six values, 0, blank, 0, blank, blank and 0, which gives {0  0   0}. Only the start of the
  // text is checked.
  EXPECT_TRUE(
      client::wire::render(client::VirtualServerMain{}).starts_with("{[]     0    {0  0   0} 0 "))
      << client::wire::render(client::VirtualServerMain{});
}

// ---- the schema against the document --------------------------------------------------------

// "name kind" of every plain attribute and "name block" of every block.
std::set<std::string> schemaKeys(const sdk::SchemaMap& s) {
  std::set<std::string> out;
  for (const auto& [name, a] : s) {
    // Checked while the names are collected, so every level passed to this function has its flags
    // verified too.
    EXPECT_TRUE(a.optional && !a.required && !a.computed && !a.sensitive) << name;
    // Any kind other than Int and String counts as a block, whether or not the document holds it
    // as a list.
    const char* kind = a.kind == sdk::Schema::Kind::Int      ? "integer"
                       : a.kind == sdk::Schema::Kind::String ? "string"
                                                             : "block";
    out.insert(name + " " + kind);
  }
  return out;
}

// The same from a device key list, with "-" as "_".
std::set<std::string> documentKeys(const std::vector<std::string>& described) {
  std::set<std::string> out;
  for (const std::string& line : described) {
    // For "F port-number integer" the spaces are at 1 and 13, so the key is the 11 characters from
    // 2 and the kind is everything from 14. Taking the rest of the line matters for kinds that
    // contain spaces, such as "list of PortList".
    size_t a = line.find(' '), b = line.find(' ', a + 1);
    std::string key = line.substr(a + 1, b - a - 1), kind = line.substr(b + 1);
    for (char& c : key) {
      if (c == '-') c = '_';
    }
    // Lists and records both become "block", because the schema side does not tell them apart
    // either.
    out.insert(key + " " + (kind == "integer" || kind == "string" ? kind : "block"));
  }
  return out;
}

// Removes the known differences from a copy of the set. Each one must really be there, so an
// exception that no longer applies fails the test instead of lingering unnoticed.
std::set<std::string> without(std::set<std::string> s, const std::vector<std::string>& drop) {
  for (const auto& d : drop) EXPECT_EQ(s.erase(d), 1u) << d;
  return s;
}

TEST(FerroxVirtualServerSchema, MirrorsTheDocumentWithItsKnownDifferences) {
  // The maps below are references into this resource, so it has to stay alive for the whole test.
  sdk::Resource r = ferrox::resourceVirtualServer();
  const sdk::SchemaMap& top = r.schema;
  const sdk::SchemaMap& port = *top.at("port_list").elem;
  const sdk::SchemaMap& migrate = *top.at("migrate_vip").elem;
  // The sizes catch an attribute that is added to or lost from both the schema and the key lists,
  // which the comparisons alone would accept.
  EXPECT_EQ(top.size(), 34u);
  EXPECT_EQ(port.size(), 143u);
  EXPECT_EQ(migrate.size(), 6u);

  // Three template_policy attributes exist only in the schema and ipv6_address exists only in the
  // document. The migrate_vip block is taken out of both sides, which still proves that each has
  // it; its contents are compared separately below.
  EXPECT_EQ(
      without(schemaKeys(top), {"template_policy_acl string", "template_policy_acl_shared string",
                                "template_policy_address string", "migrate_vip block"}),
      without(documentKeys(kVirtualServerMain), {"ipv6_address string", "migrate_vip block"}));
  EXPECT_EQ(without(schemaKeys(port), {"ipv6_acl string"}), documentKeys(kPortList));
  // The two sides differ by one name each: the schema has target_floating_template_policy where
  // the document has target_floating_ipv6.
  EXPECT_EQ(without(schemaKeys(migrate), {"target_floating_template_policy string"}),
            without(documentKeys(kMigrateVip), {"target_floating_ipv6 string"}));
  EXPECT_EQ(schemaKeys(*port.at("acl_name_list").elem), documentKeys(kACLNameList));
  EXPECT_EQ(schemaKeys(*port.at("acl_id_list").elem), documentKeys(kACLIDList));
  EXPECT_EQ(schemaKeys(*port.at("qrule_scripts").elem), documentKeys(kQruleScripts));
  EXPECT_EQ(schemaKeys(*port.at("auth_cfg").elem), documentKeys(kAuthCfg));
  EXPECT_EQ(schemaKeys(*port.at("sampling_enable").elem), documentKeys(kSamplingEnable));

  // These two blocks are single optional records in the document, so the schema must not accept a
  // second entry that would have nowhere to go.
  EXPECT_EQ(top.at("migrate_vip").maxItems, 1);
  EXPECT_EQ(port.at("auth_cfg").maxItems, 1);
  // Blocks that the document holds as lists have no limit, which is written as 0.
  for (const char* b : {"acl_id_list", "acl_name_list", "qrule_scripts", "sampling_enable"}) {
    EXPECT_EQ(port.at(b).maxItems, 0) << b;
  }
  EXPECT_EQ(top.at("port_list").maxItems, 0);
  EXPECT_EQ(r.replaceOnChange, std::vector<std::string>{"name"});
}

// ---- configurations and the documents they produce -------------------------------------------

std::string bodyOf(const nlohmann::json& config) {
  return client::wire::encode(
      ferrox::dataToVs(testsupport::resourceData(ferrox::resourceVirtualServer(), config)));
}

struct Case {
  const char* what;
  const char* config;
  const char* body;
};

// A number set to 0 is treated like one that is not set: vrid and precedence leave no key. For
// blocks presence is what counts: "auth_cfg":[{}] sends {"aaa-policy":""}, while "auth_cfg":[]
// sends nothing. A migrate_vip whose only attribute has no key still sends an empty
// "migrate-vip":{}.
const Case kCases[] = {
    {"nothing set", R"({})", R"({"virtual-server":{}})"},
    {"the documented example",
     R"({"name":"web","port_list":[{"port_number":80,"protocol":"tcp","service_group":"api"}]})",
     R"({"virtual-server":{"port-list":[{"protocol":"tcp","service-group":"api","port-number":80}],"name":"web"}})"},
    {"two ports in order, zero values left out, acl names with their values",
     R"({"name":"vs","ip_address":"10.0.0.1","vrid":0,"port_list":[
          {"port_number":443,"protocol":"https","precedence":0,"template_http":"h","conn_limit":9,
           "acl_name_list":[{"acl_name":"a1","acl_name_seq_num":1},{"acl_name_src_nat_pool":"p","shared_partition_pool_name":2}]},
          {"port_number":80,"protocol":"http"}]})",
     R"({"virtual-server":{"port-list":[{"protocol":"https","acl-name-list":[{"acl-name":"a1","acl-name-seq-num":1},{"shared-partition-pool-name":2,"acl-name-src-nat-pool":"p"}],"template-http":"h","conn-limit":9,"port-number":443},{"protocol":"http","port-number":80}],"ip-address":"10.0.0.1","name":"vs"}})"},
    {"optional blocks only when configured, aaa-policy even when empty",
     R"({"name":"vs","migrate_vip":[{"target_floating_template_policy":"x"}],
         "port_list":[{"auth_cfg":[{}],"sampling_enable":[{"counters1":"all"},{}],
                       "qrule_scripts":[{"qrule":"q"}],"acl_id_list":[{"acl_id":7}]},
                      {"auth_cfg":[]}]})",
     R"({"virtual-server":{"port-list":[{"sampling-enable":[{"counters1":"all"},{}],"acl-id-list":[{"acl-id":7}],"qrule-scripts":[{"qrule":"q"}],"auth-cfg":{"aaa-policy":""}},{}],"migrate-vip":{},"name":"vs"}})"},
    {"attributes without a document key are not sent",
     R"({"name":"vs","template_policy_acl":"a","template_policy_acl_shared":"b",
         "template_policy_address":"c","port_list":[{"ipv6_acl":"d","port_number":1}]})",
     R"({"virtual-server":{"port-list":[{"port-number":1}],"name":"vs"}})"},
};

TEST(FerroxVirtualServerMapping, ConfigurationsGiveTheirDocuments) {
  for (const Case& c : kCases) {
    // The row's name is added to the message because the bodies alone are long and hard to tell
    // apart.
    EXPECT_EQ(bodyOf(nlohmann::json::parse(c.config)), c.body) << c.what;
  }
}

// Every attribute at every level set to its own value; the expected document is built from the
// device's key lists (declaration order) and the configuration, never from the code under test.
TEST(FerroxVirtualServerMapping, EveryAttributeWithAKeyReachesTheDocumentInOrder) {
  int counter = 0;
  nlohmann::json config =
      testsupport::everyAttribute(ferrox::resourceVirtualServer().schema, counter);
  // Two ports are needed for the comparison to cover the order of list entries as well as the
  // order of keys.
  ASSERT_EQ(config["port_list"].size(), 2u);
  EXPECT_EQ(bodyOf(config), testsupport::expectedVirtualServer(config));
}

// ---- plan-time validation ---------------------------------------------------------------------

std::vector<std::string> diagnosticsOf(const nlohmann::json& config, const sdk::Value* override) {
  sdk::Resource r = ferrox::resourceVirtualServer();
  // When a value is given it replaces the configuration entirely. This lets a test pass an unknown
  // attribute, which JSON cannot express.
  sdk::Value v = override ? *override : testsupport::valueOf(r.schema, config);
  std::vector<std::string> out;
  // Kept in a variable so that the diagnostics outlive the loop over their items.
  sdk::Diagnostics diags = r.validate(v);
  for (const auto& d : diags.items()) {
    std::string path;
    for (const auto& step : d.attribute) {
      // A name step adds a dot and the name, and an index step adds the number in brackets, so
      // port_list, 1 and ipv6_acl become ".port_list[1].ipv6_acl".
      path += step.kind == sdk::PathStep::Kind::Index ? "[" + std::to_string(step.index) + "]"
                                                      : "." + step.name;
    }
    // Anything that is not an error is labelled "warn", which leaves one short string per
    // diagnostic to compare.
    out.push_back(std::string(d.severity == sdk::Diagnostic::Severity::Error ? "error " : "warn ") +
                  path);
  }
  return out;
}

// A missing or empty name is an error and stops the plan, while an attribute that has no key in
// the document only earns a warning, since its value is never sent.
TEST(FerroxVirtualServerValidate, NameIsNeededAndKeylessAttributesAreWarnedAbout) {
  using V = std::vector<std::string>;
  EXPECT_EQ(diagnosticsOf(R"({"name":"web"})"_json, nullptr), V{});
  EXPECT_EQ(diagnosticsOf(R"({})"_json, nullptr), V{"error .name"});
  EXPECT_EQ(diagnosticsOf(R"({"name":""})"_json, nullptr), V{"error .name"});
  // The warnings are compared in order: top-level attributes first, then the ports, then
  // migrate_vip. Index 1 shows that the path points at the second port, the one that sets
  // ipv6_acl. The parentheses around the expected list keep the macro from splitting it at its
  // commas.
  EXPECT_EQ(diagnosticsOf(R"({"name":"web","template_policy_acl":"a",
      "template_policy_acl_shared":"b","template_policy_address":"c",
      "port_list":[{"port_number":1},{"ipv6_acl":"d"}],
      "migrate_vip":[{"target_floating_template_policy":"e"}]})"_json,
                          nullptr),
            (V{"warn .template_policy_acl", "warn .template_policy_acl_shared",
               "warn .template_policy_address", "warn .port_list[1].ipv6_acl",
               "warn .migrate_vip[0].target_floating_template_policy"}));
  // A name not yet known at plan time is not an error.
  sdk::Resource r = ferrox::resourceVirtualServer();
  sdk::Value unknownName = testsupport::valueOf(r.schema, R"({})"_json)
                               .withAttr("name", sdk::Value::Unknown(sdk::Type::String()));
  // The first argument is ignored here because a value is supplied.
  EXPECT_EQ(diagnosticsOf({}, &unknownName), V{});
}

}  // namespace
