// Reading a resource's data by path (zero values, whole elements, depth) and the identity rule.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sdk/Resource.h"
#include "sdk/ResourceData.h"

namespace sdk {
namespace {

// Reads one nested configuration through ResourceData by dotted path and checks what comes back
// when a part is set, null, unknown, past the end or not in the schema. testSchema and testValues
// supply the shared schema and data, and obj and list build typed values from a schema so that
// attributes a test leaves out are null. Later tests cover defaults from the environment, which of
// prior state and SetId decides the id, and identities computed from configuration attributes. The
// helpers look up nested blocks in the same schema the data is built from, so the two must change
// together.
SchemaMap testSchema() {
  SchemaMap address{{"ipv4_address", String()}, {"ipv4_netmask", String()}};
  // Inner blocks come first because each outer one takes them in: address sits in ip, and ip in
  // ethernet, which gives paths three lists deep.
  SchemaMap ip{{"dhcp", Int()}, {"address_list", List(address)}};
  SchemaMap ethernet{{"ifnum", Int()}, {"name", String()}, {"ip", List(ip)}};
  SchemaMap sampling{{"counters1", String()}};
  SchemaMap port{{"port_number", Int()},
                 {"protocol", String()},
                 {"sampling_enable", List(sampling)},
                 {"auth_cfg", List(SchemaMap{{"aaa_policy", String()}}).MaxItems(1)}};
  // A block limited to one item is still a list, so its paths carry an index, as in
  // migrate_vip.0.target.
  return {{"name", String()},
          {"port", Int()},
          {"port_list", List(port)},
          {"migrate_vip", List(SchemaMap{{"target", String()}}).MaxItems(1)},
          {"ethernet_list", List(ethernet)}};
}

// An object of a block's type: the given attributes, every other one null.
Value obj(const SchemaMap& schema, Value::Attributes given, bool withId = false) {
  // The resource type has the "id" attribute that tests about identity and state need; the implied
  // type is used for nested blocks and plain settings.
  Type type = withId ? ResourceType(schema) : ImpliedType(schema);
  Value::Attributes attrs;
  // The loop runs over the type and not over given, so the object gets exactly the type's
  // attributes. A name in given that the type lacks is passed over silently.
  for (const auto& [name, t] : type.attributes()) {
    auto it = given.find(name);
    attrs.emplace(name, it != given.end() ? it->second : Value::Null(t));
  }
  return Value::Object(type, std::move(attrs));
}

// The element type is passed separately so that an empty list is still typed and can compare equal
// to what Get returns.
Value list(const SchemaMap& elem, Value::Elements elements) {
  return Value::List(ImpliedType(elem), std::move(elements));
}

// The name must be a block that has an elem, such as port_list. The result is a reference and not
// a copy, so keep the schema alive while using it.
const SchemaMap& elemOf(const SchemaMap& s, const std::string& name) { return *s.at(name).elem; }

// The configuration of the path table: name = "vs1"; two port_list blocks (the first with
// port_number 80 and one sampling_enable, the second with protocol ""); no migrate_vip; one
// ethernet_list element with one ip holding one address.
Value testValues(const SchemaMap& s) {
  const SchemaMap& port = elemOf(s, "port_list");
  const SchemaMap& sampling = elemOf(port, "sampling_enable");
  const SchemaMap& eth = elemOf(s, "ethernet_list");
  const SchemaMap& ip = elemOf(eth, "ip");
  const SchemaMap& addr = elemOf(ip, "address_list");
  // The protocol is left null here and set to "" in the next element; the path table expects both
  // to read as "".
  Value port0 = obj(port, {{"port_number", Value::Int(80)},
                           {"sampling_enable",
                            list(sampling, {obj(sampling, {{"counters1", Value::String("all")}})})},
                           {"auth_cfg", list(elemOf(port, "auth_cfg"), {})}});
  Value port1 = obj(port, {{"protocol", Value::String("")},
                           {"sampling_enable", list(sampling, {})},
                           {"auth_cfg", list(elemOf(port, "auth_cfg"), {})}});
  // The netmask stays null, as do dhcp and the interface name further out, so zero values are
  // tested at each depth.
  Value address = obj(addr, {{"ipv4_address", Value::String("10.1.1.1")}});
  Value ip0 = obj(ip, {{"address_list", list(addr, {address})}});
  Value eth0 = obj(eth, {{"ifnum", Value::Int(1)}, {"ip", list(ip, {ip0})}});
  // The top-level port and the id are not given and so are null. The last argument asks for the
  // type with the id.
  return obj(s,
             {{"name", Value::String("vs1")},
              {"port_list", list(port, {port0, port1})},
              {"migrate_vip", list(elemOf(s, "migrate_vip"), {})},
              {"ethernet_list", list(eth, {eth0})}},
             true);
}

TEST(SdkResourceData, ReadsThePathTable) {
  SchemaMap s = testSchema();
  ResourceData d(s, testValues(s));
  // A path the schema knows always gives a typed value: port_list.7.port_number is past the two
  // elements and reads as 0. A path the schema does not know, such as bogus, name.x or
  // port_list.x, gives a default Value instead. A path ending in # gives the element count, 0 for
  // a block that is absent.
  struct Case {
    const char* path;
    Value want;
  } cases[] = {
      {"name", Value::String("vs1")},
      {"port", Value::Int(0)},
      {"port_list.#", Value::Int(2)},
      {"port_list.0.port_number", Value::Int(80)},
      {"port_list.0.protocol", Value::String("")},
      {"port_list.1.protocol", Value::String("")},
      {"port_list.1.port_number", Value::Int(0)},
      {"port_list.0.sampling_enable.#", Value::Int(1)},
      {"port_list.0.sampling_enable.0.counters1", Value::String("all")},
      {"port_list.7.port_number", Value::Int(0)},  // past the end
      {"port_list.0.sampling_enable.3.counters1", Value::String("")},
      {"migrate_vip.#", Value::Int(0)},
      {"migrate_vip.0.target", Value::String("")},
      {"ethernet_list.#", Value::Int(1)},
      {"ethernet_list.0.ip.0.address_list.0.ipv4_address", Value::String("10.1.1.1")},
      {"ethernet_list.0.ip.0.address_list.0.ipv4_netmask", Value::String("")},
      {"ethernet_list.0.ip.0.address_list.#", Value::Int(1)},
      {"ethernet_list.0.ip.0.dhcp", Value::Int(0)},
      {"ethernet_list.2.ip.#", Value::Int(0)},
      {"bogus", Value()},
      {"name.x", Value()},
      {"port_list.x", Value()},
      {"port_list.0.bogus", Value()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d.Get(c.path), c.want) << c.path << ": " << d.Get(c.path).debugString();
  }
  EXPECT_EQ(d.GetString("name"), "vs1");
  EXPECT_EQ(d.GetInt("port_list.0.port_number"), 80);
  EXPECT_EQ(d.GetInt("port_list.#"), 2);
  // The typed getters do not convert: the port number 80 read as a string gives "", and the name
  // read as an integer gives 0.
  EXPECT_EQ(d.GetString("port_list.0.port_number"), "");
  EXPECT_EQ(d.GetInt("name"), 0);
}

TEST(SdkResourceData, WholeElementsHoldEveryKeyAtEveryDepth) {
  SchemaMap s = testSchema();
  ResourceData d(s, testValues(s));
  const SchemaMap& port = elemOf(s, "port_list");
  const SchemaMap& sampling = elemOf(port, "sampling_enable");

  // Equal to the first port_list element except that protocol is "" where the data holds null,
  // since a whole element is filled with zero values too.
  Value want0 = obj(port, {{"port_number", Value::Int(80)},
                           {"protocol", Value::String("")},
                           {"sampling_enable",
                            list(sampling, {obj(sampling, {{"counters1", Value::String("all")}})})},
                           {"auth_cfg", list(elemOf(port, "auth_cfg"), {})}});
  EXPECT_EQ(d.Get("port_list.0"), want0) << d.Get("port_list.0").debugString();

  // Past the end: every key with its zero value.
  Value zero = d.Get("port_list.5");
  // Four is the number of keys in the port block; the element does not exist, so they come from
  // the schema alone.
  ASSERT_EQ(zero.attributes().size(), 4u);
  EXPECT_EQ(zero.attr("port_number"), Value::Int(0));
  // A nested block that is missing reads as an empty list and not as null, so a caller can loop
  // over it directly.
  EXPECT_EQ(zero.attr("sampling_enable"), list(sampling, {}));

  // A nested block inside an element is a list of whole elements.
  Value eth = d.Get("ethernet_list.0");
  EXPECT_EQ(eth.attr("name"), Value::String(""));
  const Value& ip = eth.attr("ip").elements().at(0);
  EXPECT_EQ(ip.attr("dhcp"), Value::Int(0));
  const Value& address = ip.attr("address_list").elements().at(0);
  EXPECT_EQ(address.attr("ipv4_address"), Value::String("10.1.1.1"));
  EXPECT_EQ(address.attr("ipv4_netmask"), Value::String(""));

  // A whole block is a list of whole elements.
  Value all = d.Get("port_list");
  // Stops the test if the count is wrong, before the first element is read by index.
  ASSERT_EQ(all.elements().size(), 2u);
  EXPECT_EQ(all.elements()[0], want0);
  EXPECT_EQ(d.Get("migrate_vip"), list(elemOf(s, "migrate_vip"), {}));
}

TEST(SdkResourceData, NullAndUnknownReadAsZeroValues) {
  SchemaMap s = testSchema();
  // The name is unknown and port_list is a null list rather than an empty one, and the other
  // attributes are null.
  Value v = obj(s,
                {{"name", Value::Unknown(Type::String())},
                 {"port_list", Value::Null(TypeOf(s.at("port_list")))}},
                true);
  ResourceData d(s, v);
  EXPECT_EQ(d.Get("name"), Value::String(""));
  EXPECT_EQ(d.Get("port_list.#"), Value::Int(0));
  EXPECT_EQ(d.Get("port_list.0.protocol"), Value::String(""));
  // Here the whole object is null, as for a resource that does not exist yet. Even a path through
  // three lists still ends in a typed zero value.
  ResourceData none(s, Value::Null(ResourceType(s)));
  EXPECT_EQ(none.GetString("name"), "");
  EXPECT_EQ(none.Get("ethernet_list.0.ip.0.address_list.0.ipv4_address"), Value::String(""));
}

TEST(SdkResourceData, EnvironmentDefaultFillsANullSetting) {
  SchemaMap settings{{"address", String().Required().EnvDefault("SDK_TEST_HOST")},
                     {"username", String().Required().EnvDefault("SDK_TEST_USER")}};
  // The address is left null, so its default may apply, while username is set to an empty string.
  Value config = obj(settings, {{"username", Value::String("")}});
  ::setenv("SDK_TEST_HOST", "envhost", 1);
  ::setenv("SDK_TEST_USER", "envuser", 1);
  ResourceData d(settings, config);
  EXPECT_EQ(d.GetString("address"), "envhost");
  EXPECT_EQ(d.GetString("username"), "");  // a configured "" wins
  ::setenv("SDK_TEST_HOST", "", 1);        // empty counts as unset
  // The same object now gives another answer, so the variable is looked up on each read and not
  // stored when the object is built.
  EXPECT_EQ(d.GetString("address"), "");
  ::unsetenv("SDK_TEST_HOST");
  ::unsetenv("SDK_TEST_USER");
}

TEST(SdkResourceData, IdentityRule) {
  SchemaMap s = testSchema();
  auto schema = std::make_shared<const SchemaMap>(s);
  Value prior = obj(s, {{"id", Value::String("old")}}, true);

  // A null prior stands for creation: the id starts out as "" and IdWasSet tells that apart from
  // an id deliberately set to "".
  ResourceData create(schema, testValues(s), Value::Null(ResourceType(s)));
  EXPECT_EQ(create.Id(), "");
  EXPECT_FALSE(create.IdWasSet());
  create.SetId("vs1");
  EXPECT_EQ(create.Id(), "vs1");
  // An id that was set is also visible through the ordinary path "id".
  EXPECT_EQ(create.Get("id"), Value::String("vs1"));
  create.SetId("");
  EXPECT_EQ(create.Id(), "");  // the last set wins, even ""
  EXPECT_TRUE(create.IdWasSet());

  // The values passed in have a null id, so "old" can only come from the prior state. SetId then
  // takes precedence over it.
  ResourceData update(schema, testValues(s), prior);
  EXPECT_EQ(update.Id(), "old");
  update.SetId("new");
  EXPECT_EQ(update.Id(), "new");

  ResourceData read(schema, prior, prior);
  EXPECT_EQ(read.Id(), "old");
  // The values still hold the id "old", but the prior state has a null one and the answer is "".
  // The prior state decides, not the values.
  ResourceData nullId(schema, prior, obj(s, {}, true));
  EXPECT_EQ(nullId.Id(), "");
}

TEST(SdkResourceDataIdentity, FromAttributesOfTheConfiguration) {
  SchemaMap s{{"name", String()}, {"ip_dest_addr", String()}, {"ip_mask", String()}};
  // An identity function returns an optional string, so an id that cannot be known yet differs
  // from one that is empty.
  IdentityFunc byName = IdentityFrom("name");
  IdentityFunc route = IdentityJoin({"ip_dest_addr", "ip_mask"}, "+/");
  Value config = obj(s, {{"name", Value::String("sg1")},
                         {"ip_dest_addr", Value::String("10.0.0.0")},
                         {"ip_mask", Value::String("/24")}});
  EXPECT_EQ(byName(config), "sg1");
  EXPECT_EQ(route(config), "10.0.0.0+//24");
  // A null attribute counts as known and gives "", while an unknown one gives no identity at all.
  EXPECT_EQ(byName(obj(s, {})), "");
  EXPECT_EQ(byName(obj(s, {{"name", Value::Unknown(Type::String())}})), std::nullopt);
  // One unknown part is enough to leave the joined identity open, even though the other part is
  // only null.
  EXPECT_EQ(route(obj(s, {{"ip_mask", Value::Unknown(Type::String())}})), std::nullopt);
  EXPECT_EQ(byName(Value::Unknown(ImpliedType(s))), std::nullopt);
}

}  // namespace
}  // namespace sdk
