// The SDK's protocol side in process: schema conversion, settings, validation, and
// plan/apply/read/delete round trips checked against Terraform core's rules.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "sdk/Server.h"
#include "sdk/Validate.h"
#include "support/sdk_core_rules.h"

namespace sdk {
namespace {

using testsupport::corerules::Action;
using testsupport::corerules::actionOf;
using testsupport::corerules::checkApply;
using testsupport::corerules::checkPlan;
using testsupport::corerules::configFrom;
using testsupport::corerules::proposedFrom;

// What the test resource's callbacks do; each test replaces what it needs.
struct Script {
  // The id equals the name, which is also what the identity function of test_thing plans, so a
  // create with name "vs1" applies with the planned id "vs1". A replacement that sets some other
  // id breaks that match, and ApplyStateRules relies on this to get its identity diagnostic.
  CrudFunc create = [](ResourceData& d, const Meta&) {
    d.SetId(d.GetString("name"));
    return Diagnostics{};
  };
  CrudFunc read = [](ResourceData&, const Meta&) { return Diagnostics{}; };
  // Setting the id to the name changes nothing for test_thing, where a rename replaces the object.
  // For test_plain a rename is an update in place, so this default would move the id; tests of
  // that type put in an update that leaves the id alone.
  CrudFunc update = [](ResourceData& d, const Meta&) {
    d.SetId(d.GetString("name"));
    return Diagnostics{};
  };
  // An empty id is how a callback says the object no longer exists. After a delete without errors
  // the server then answers with a null state.
  CrudFunc destroy = [](ResourceData& d, const Meta&) {
    d.SetId("");
    return Diagnostics{};
  };
  std::vector<std::string> calls;  // "create id= meta=..." for each call
};

// The shape covers the cases the tests need: plain strings and numbers, a list inside a list
// (port_list holds sampling_enable) and a list capped at one item. The id is not listed because
// the SDK adds it to resource schemas itself; tests may still put "id" into their JSON objects.
SchemaMap thingSchema() {
  SchemaMap sampling{{"counters1", String()}};
  SchemaMap port{
      {"port_number", Int()}, {"protocol", String()}, {"sampling_enable", List(sampling)}};
  return {{"name", String()},
          {"port", Int()},
          {"port_list", List(port)},
          {"migrate_vip", List(SchemaMap{{"target", String()}}).MaxItems(1)}};
}

// Wraps one Script callback so that each call is logged before it runs. The member pointer is
// resolved at call time, not here, so a test can assign script->create after the server was built
// and the next operation uses the new function. Capturing the function itself would freeze the
// defaults. The captured shared_ptr keeps the script alive as long as the resource.
CrudFunc recorded(std::shared_ptr<Script> script, const char* op, CrudFunc Script::*member) {
  return [script, op, member](ResourceData& d, const Meta& meta) {
    // The pointer form of any_cast gives nullptr on a type mismatch or an empty value instead of
    // throwing, so the log entry reads "(none)" and the callback still runs.
    const std::string* client = std::any_cast<std::string>(&meta);
    // Logged before the callback, so the entry holds the id the operation started with: a first
    // create for "dev1" gives "create id= meta=client-dev1", whatever id it sets afterwards.
    script->calls.push_back(std::string(op) + " id=" + d.Id() +
                            " meta=" + (client ? *client : "(none)"));
    // The inner parentheses are needed because a call binds tighter than the .* operator.
    return ((*script).*member)(d, meta);
  };
}

// Builds both test types from the same schema and callbacks; the flag only decides whether the id
// can be known at plan time and whether a rename replaces. Since the schemas match, the fixture
// can decode either type with one Type.
Resource thing(std::shared_ptr<Script> script, bool withIdentity) {
  Resource r;
  r.schema = thingSchema();
  r.create = recorded(script, "create", &Script::create);
  r.read = recorded(script, "read", &Script::read);
  r.update = recorded(script, "update", &Script::update);
  r.destroy = recorded(script, "delete", &Script::destroy);
  // With these two settings the plan takes the id from the name, and a changed name asks for
  // replacement. Without them a planned create has an unknown id and a rename is an ordinary
  // update.
  if (withIdentity) {
    r.identity = IdentityFrom("name");
    r.replaceOnChange = {"name"};
  }
  // Rejects a name that is known to be null. An unknown name must pass, since its value may still
  // arrive by apply time, and isKnown() is checked first for that reason. An empty string is not
  // null and passes too.
  r.validate = [](const Value& config) {
    if (config.attr("name").isKnown() && config.attr("name").isNull()) {
      return Error("Missing name", "A thing needs a name.",
                   {{PathStep::Kind::Attribute, "name", 0}});
    }
    return Diagnostics{};
  };
  return r;
}

// Both resource types share one script, so their calls land in one log in call order. The counter
// is shared with the test, which can go on reading it after the provider has been moved into a
// server.
Provider testProvider(std::shared_ptr<Script> script,
                      std::shared_ptr<std::atomic<int>> configures) {
  Provider p;
  // The environment default is looked up when the server is asked, not here: tests set the
  // variable after the server is built and still see the effect.
  p.schema = {{"address", String().Required().Description("Address").EnvDefault("SDK_TEST_ADDR")},
              {"retries", Int()}};
  p.resources["test_thing"] = thing(script, true);
  p.resources["test_plain"] = thing(script, false);
  p.configure = [configures](const ResourceData& d) {
    // Counted before the address check, so a Configure that fails still raises the count.
    ++*configures;
    ConfigureResult r;
    // An empty address returns a diagnostic and no client value. The server then keeps the client
    // value of the last call that worked, which
    // ConfigureCallsTheCallbackEachTimeAndKeepsTheClientValue checks.
    if (d.GetString("address").empty()) {
      r.diags.error("test provider requires address");
      return r;
    }
    // The client value has to be held as a std::string, because any_cast matches the exact stored
    // type and both the recorder and the concurrency test ask for std::string. Address "dev1"
    // gives "client-dev1".
    r.meta = std::string("client-" + d.GetString("address"));
    return r;
  };
  return p;
}

DynamicValue dv(const Value& v) { return encodeDynamic(v); }

// Checks with EXPECT and falls back to a null value, because gtest's ASSERT macros cannot be used
// in a function that returns a value. A missing or undecodable answer therefore marks the test as
// failed and lets it run on without dereferencing an empty optional.
Value decoded(const Type& type, const std::optional<DynamicValue>& v) {
  EXPECT_TRUE(v);
  if (!v) return Value::Null(type);
  DecodeError err;
  auto out = decodeMsgpack(type, v->msgpack, &err);
  EXPECT_TRUE(out) << err.describe();
  return out.value_or(Value::Null(type));
}

// Joins all diagnostics as "[summary|detail]" in order, and gives "" when there are none. One
// comparison with the result thus checks the number, order and full text at once.
std::string summaries(const Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags.items()) out += "[" + d.summary + "|" + d.detail + "]";
  return out;
}

// Gives each test its own server, script and counter, as gtest builds a new fixture object per
// test. The server holds copies of the same shared pointers the test sees, so a test steers the
// callbacks through script and counts Configure calls through configures. The environment variable
// belongs to the whole process, so it is cleared before and after each test to keep one test's
// address out of the next.
class SdkServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("SDK_TEST_ADDR");
    server = std::make_unique<ProviderServer>(testProvider(script, configures));
  }
  void TearDown() override { ::unsetenv("SDK_TEST_ADDR"); }

  // Configures the server with the address "dev1", so callbacks receive "client-dev1". A failing
  // ASSERT here leaves just this helper; the calling test goes on and will fail at its own checks.
  void configure() {
    Value settings = Value::Object(
        ImpliedType(server->Definition().schema),
        {{"address", Value::String("dev1")}, {"retries", Value::Null(Type::Number())}});
    ASSERT_FALSE(server->Configure("1.11.0", dv(settings)).hasError());
  }

  // One plan as Terraform makes it, checked against core's rules.
  struct Planned {
    Value planned;
    Action action;
    PlanChangeResponse response;
  };
  // Does one planning step: merges config and prior into the proposed value, sends all three to
  // the server, runs core's plan checks on the answer, then decodes it. Failures are recorded
  // without stopping the test. The type name selects the resource, while schema and type_ serve
  // both test types.
  Planned plan(const std::string& type, const Value& prior, const Value& config) {
    Value proposed = proposedFrom(config, prior);
    PlanChangeResponse r =
        server->PlanResourceChange(type, dv(prior), dv(proposed), dv(config), "prior-private");
    EXPECT_FALSE(r.diags.hasError()) << summaries(r.diags);
    for (const auto& p : checkPlan(schema, config, prior, r)) ADD_FAILURE() << "plan: " << p;
    Value planned = decoded(type_, r.planned);
    // The action is worked out from the values, as a host would: from how prior and planned differ
    // and from the paths listed in requiresReplace. The full response is kept for tests that look
    // at those paths.
    return {planned, actionOf(prior, planned, r.requiresReplace), r};
  }

  // One apply; core's checks must pass (they are relaxed only when errors come back).
  ApplyChangeResponse apply(const std::string& type, const Value& prior, const Value& planned) {
    // The planned value also stands in for the config. The private text is a marker: the round
    // trip test expects "planned-private" to come back unchanged. A null planned value makes this
    // a delete.
    ApplyChangeResponse r =
        server->ApplyResourceChange(type, dv(prior), dv(planned), dv(planned), "planned-private");
    for (const auto& p : checkApply(schema, planned, r)) ADD_FAILURE() << "apply: " << p;
    return r;
  }

  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::shared_ptr<std::atomic<int>> configures = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<ProviderServer> server;
  SchemaMap schema = thingSchema();
  // Must stay declared after schema, since members are initialized in declaration order and this
  // one is computed from it. It includes the implicit id, which is why decoded states answer
  // attr("id").
  Type type_ = ResourceType(schema);
};

TEST_F(SdkServer, SchemaHasTheImplicitIdSortedAttributesAndListBlocks) {
  SchemaMap blocks{{"req", List(SchemaMap{{"a", String()}}).Required()},
                   {"opt_min", List(SchemaMap{{"a", String()}}).MinItems(2)},
                   {"req_min", List(SchemaMap{{"a", String()}}).Required().MinItems(3).MaxItems(4)},
                   {"one", List(SchemaMap{{"a", String()}}).MaxItems(1).Description("just one")},
                   {"zeta", String()},
                   {"alpha", Int().Sensitive()}};
  ProtoSchema s = toProtoSchema(blocks, SchemaFor::Resource);
  // Lists become nested blocks and are not counted here, which leaves alpha, zeta and the added
  // id. They come out sorted by name, so id lands between the other two.
  ASSERT_EQ(s.block.attributes.size(), 3u);
  EXPECT_EQ(s.block.attributes[0].name, "alpha");
  EXPECT_EQ(s.block.attributes[0].typeJson, "\"number\"");
  EXPECT_TRUE(s.block.attributes[0].sensitive);
  EXPECT_EQ(s.block.attributes[1].name, "id");
  EXPECT_TRUE(s.block.attributes[1].optional && s.block.attributes[1].computed);
  EXPECT_FALSE(s.block.attributes[1].required);
  EXPECT_EQ(s.block.attributes[2].name, "zeta");
  EXPECT_EQ(s.block.attributes[2].typeJson, "\"string\"");
  struct Want {
    const char* name;
    // Shows how limits reach Terraform. A required list without a minimum reports 1, and one with
    // MinItems(3) reports 3. The optional list with MinItems(2) reports 0, because Terraform would
    // otherwise also demand the block where it is left out; the minimum is then enforced by
    // validateBlock instead.
    int64_t min, max;
  } want[] = {{"one", 0, 1}, {"opt_min", 0, 0}, {"req", 1, 0}, {"req_min", 3, 4}};
  ASSERT_EQ(s.block.blockTypes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const NestedBlock& b = s.block.blockTypes[i];
    EXPECT_EQ(b.typeName, want[i].name);
    EXPECT_EQ(b.nesting, NestedBlock::Nesting::List);
    EXPECT_EQ(b.minItems, want[i].min) << b.typeName;
    EXPECT_EQ(b.maxItems, want[i].max) << b.typeName;
    // Stops the test on a missing nested block, which the next line dereferences.
    ASSERT_TRUE(b.block);
    EXPECT_EQ(b.block->attributes.at(0).name, "a");
  }
  EXPECT_EQ(s.block.blockTypes[0].block->description, "just one");

  GetSchemaResponse all = server->GetSchema();
  EXPECT_TRUE(all.diags.empty());
  EXPECT_EQ(all.resources.size(), 2u);
  EXPECT_TRUE(all.providerMeta.block.attributes.empty());
  EXPECT_TRUE(all.providerMeta.block.blockTypes.empty());
  // The implicit id belongs to resources; provider settings must not gain one.
  for (const auto& a : all.provider.block.attributes) EXPECT_NE(a.name, "id");
}

TEST_F(SdkServer, RequiredSettingWithEnvDefaultIsOptionalOnlyWhileTheVariableIsSet) {
  // Asks for the schema afresh on each call, because whether the setting is required is decided
  // per GetSchema call from the current environment. Keeping one schema would hide the change.
  auto address = [&] { return server->GetSchema().provider.block.attributes.at(0); };
  EXPECT_TRUE(address().required);
  ::setenv("SDK_TEST_ADDR", "", 1);
  EXPECT_TRUE(address().required);  // empty counts as unset
  ::setenv("SDK_TEST_ADDR", "10.0.0.1", 1);
  EXPECT_FALSE(address().required);
  EXPECT_TRUE(address().optional);
  EXPECT_EQ(address().description, "Address");
}

TEST_F(SdkServer, PrepareValidatesWithEnvironmentDefaultsAndReturnsTheConfigAsItCame) {
  Type t = ImpliedType(server->Definition().schema);
  // Sends the given address with retries left null, so the cases below differ in the address
  // alone.
  auto prepare = [&](Value address) {
    return server->PrepareProviderConfig(
        dv(Value::Object(t, {{"address", address}, {"retries", Value::Null(Type::Number())}})));
  };
  // The default satisfies the required setting, but the answer is the request's value:
  // Terraform never uses it and warns ("changed the config value, but that value is unused")
  // whenever it differs.
  ::setenv("SDK_TEST_ADDR", "envhost", 1);
  PrepareConfigResponse r = prepare(Value::Null(Type::String()));
  EXPECT_TRUE(r.diags.empty()) << summaries(r.diags);
  EXPECT_TRUE(decoded(t, r.prepared).attr("address").isNull());
  r = prepare(Value::String(""));  // a configured "" is not replaced
  EXPECT_TRUE(r.diags.empty()) << summaries(r.diags);
  EXPECT_EQ(decoded(t, r.prepared).attr("address"), Value::String(""));

  ::setenv("SDK_TEST_ADDR", "", 1);
  // The variable is now set but empty, which counts as unset, so a null address has nothing to
  // fall back on and the required check fails.
  r = prepare(Value::Null(Type::String()));
  ASSERT_TRUE(r.diags.hasError());
  EXPECT_EQ(r.diags.items()[0].summary, "Missing required argument");
  EXPECT_EQ(r.diags.items()[0].detail,
            "The argument \"address\" is required, but no definition was found.");
  EXPECT_EQ(pathText(r.diags.items()[0].attribute), "address");
  EXPECT_TRUE(r.prepared);  // returned even with errors
}

TEST_F(SdkServer, ConfigureCallsTheCallbackEachTimeAndKeepsTheClientValue) {
  Type t = ImpliedType(server->Definition().schema);
  auto settings = [&](Value address) {
    return dv(Value::Object(t, {{"address", address}, {"retries", Value::Null(Type::Number())}}));
  };
  // Before Configure, operations report that the provider is not configured.
  ApplyChangeResponse early = server->ApplyResourceChange(
      "test_thing", dv(Value::Null(type_)), dv(configFrom(schema, R"({"name":"a"})")), {}, "");
  // A position of 0 means the text starts with this summary; the detail is left open.
  EXPECT_EQ(summaries(early.diags).find("[Provider not configured"), 0u) << summaries(early.diags);

  ::setenv("SDK_TEST_ADDR", "envhost", 1);
  // The null address is filled from the environment, so the callback sees "envhost" and builds
  // "client-envhost".
  EXPECT_TRUE(server->Configure("1.11.0", settings(Value::Null(Type::String()))).empty());
  EXPECT_EQ(*configures, 1);
  // A configured "" is a real value and is not replaced by the environment default, so the
  // callback runs a second time, sees an empty address and fails.
  Diagnostics failed = server->Configure("1.11.0", settings(Value::String("")));
  EXPECT_EQ(*configures, 2);
  ASSERT_EQ(failed.items().size(), 1u);
  EXPECT_EQ(failed.items()[0].summary, "test provider requires address");
  EXPECT_EQ(failed.items()[0].detail, "");

  // The failed call kept the earlier client value.
  apply("test_thing", Value::Null(type_),
        plan("test_thing", Value::Null(type_), configFrom(schema, R"({"name":"a"})")).planned);
  // The single entry proves two things: the early apply was refused before it reached the
  // callback, and the failed Configure did not replace "client-envhost".
  EXPECT_EQ(script->calls, std::vector<std::string>{"create id= meta=client-envhost"});
}

TEST_F(SdkServer, ValidationChecksNumbersItemsAndTheResourceHook) {
  // Each config breaks one rule at most, and the whole text is compared, so an extra diagnostic
  // fails the case as well. The cases for numbers and lists all carry a name to keep the
  // resource's own validate hook quiet.
  struct Case {
    const char* config;
    const char* want;  // summaries|details, "" when valid
  } cases[] = {
      {R"({"name":"a","port":80})", ""},
      {R"({"name":"a","port":1.5})", "[Attribute must be a whole number, got 1.5|]"},
      {R"({"name":"a","port_list":[{"port_number":2.5}]})",
       "[Attribute must be a whole number, got 2.5|]"},
      {R"({"name":"a","migrate_vip":[{},{}]})",
       "[Too many list items|Attribute migrate_vip supports 1 item maximum, but config has 2 "
       "declared.]"},
      {R"({"port":1})", "[Missing name|A thing needs a name.]"},
      {R"({"name":"a","id":"x"})",
       "[Value for unconfigurable attribute|Can't configure a value for \"id\": its value will be "
       "decided automatically based on the result of applying this configuration.]"},
  };
  for (const auto& c : cases) {
    Diagnostics d =
        server->ValidateResourceTypeConfig("test_thing", dv(configFrom(schema, c.config)));
    EXPECT_EQ(summaries(d), c.want) << c.config;
  }
  // Paths point at the attribute, at any depth.
  Diagnostics nested = server->ValidateResourceTypeConfig(
      "test_thing", dv(configFrom(schema, R"({"name":"a","port_list":[{},{"port_number":0.5}]})")));
  ASSERT_EQ(nested.items().size(), 1u);
  // List positions in paths count from 0. The first port_list item is empty and valid, so 0.5 in
  // the second gives "port_list.1.port_number".
  EXPECT_EQ(pathText(nested.items()[0].attribute), "port_list.1.port_number");

  // Unknown values are skipped, whole blocks included.
  Value unknowns = configFrom(schema, R"({"name":"a"})")
                       .withAttr("port", Value::Unknown(Type::Number()))
                       .withAttr("migrate_vip", Value::Unknown(TypeOf(schema.at("migrate_vip"))));
  EXPECT_TRUE(server->ValidateResourceTypeConfig("test_thing", dv(unknowns)).empty());
  EXPECT_EQ(*configures, 0);  // validation never needs Configure
}

// Calls validateBlock directly with its own schema, so neither the server nor the hook of the test
// resource takes part. The inputs go one level deeper each time, and each message must name the
// full path down to the missing or short list.
TEST_F(SdkServer, MinItemsAndRequiredBlocksAtEveryDepth) {
  SchemaMap inner{{"address", String()}};
  SchemaMap eth{{"ip", List(SchemaMap{{"address_list", List(inner).MinItems(2)}}).Required()}};
  SchemaMap s{{"ethernet_list", List(eth).Required()}};
  auto check = [&](const char* json) {
    Value v = configFrom(s, json);
    return summaries(validateBlock(s, v));
  };
  EXPECT_EQ(check(R"({})"),
            "[Missing required argument|The argument \"ethernet_list\" is required, but no "
            "definition was found.]");
  EXPECT_EQ(check(R"({"ethernet_list":[{}]})"),
            "[Missing required argument|The argument \"ethernet_list.0.ip\" is required, but no "
            "definition was found.]");
  // One address_list item is given where two are needed. The case after it gives none and passes,
  // so the minimum of an optional list applies once it has at least one item.
  EXPECT_EQ(check(R"({"ethernet_list":[{"ip":[{"address_list":[{}]}]}]})"),
            "[Not enough list items|Attribute ethernet_list.0.ip.0.address_list requires 2 item "
            "minimum, but config has only 1 declared.]");
  EXPECT_EQ(check(R"({"ethernet_list":[{"ip":[{}]}]})"), "");  // optional and empty: fine
}

// Follows one object through its life, each step starting from the state the previous one
// returned. The order of steps matters, because the call log is compared as a whole at the end.
TEST_F(SdkServer, CreateReadUpdateReplaceDeleteRoundTrip) {
  configure();
  const std::string type = "test_thing";
  Value none = Value::Null(type_);

  // Create: the planned id comes from the name.
  Value config = configFrom(
      schema,
      R"({"name":"vs1","port_list":[{"port_number":80,"sampling_enable":[{"counters1":"all"}]},{"protocol":""}]})");
  auto p = plan(type, none, config);
  EXPECT_EQ(p.action, Action::Create);
  EXPECT_EQ(p.planned.attr("id"), Value::String("vs1"));
  ApplyChangeResponse created = apply(type, none, p.planned);
  EXPECT_TRUE(created.diags.empty()) << summaries(created.diags);
  Value state = decoded(type_, created.newState);
  // The second port_list item holds an empty protocol string and no port_number. Equality with the
  // plan shows that "" stays "" and null stays null on the way through the callbacks.
  EXPECT_EQ(state, p.planned);  // exactly the plan, nothing filled in
  EXPECT_EQ(created.privateData, "planned-private");

  // Nothing changed: the next plan is a no-op; zero versus null still plans an update.
  EXPECT_EQ(plan(type, state, config).action, Action::NoOp);
  // The state has a null port and this config sets 0. Treating the two as equal would plan a no-op
  // and lose the user's explicit zero.
  Value withZero = configFrom(
      schema,
      R"({"name":"vs1","port":0,"port_list":[{"port_number":80,"sampling_enable":[{"counters1":"all"}]},{"protocol":""}]})");
  EXPECT_EQ(plan(type, state, withZero).action, Action::Update);

  // Refresh keeps the object untouched and echoes private.
  ReadResourceResponse read = server->ReadResource(type, dv(state), "opaque");
  EXPECT_TRUE(read.diags.empty());
  EXPECT_EQ(decoded(type_, read.newState), state);
  EXPECT_EQ(read.privateData, "opaque");

  // Update in place.
  Value changed = configFrom(schema, R"({"name":"vs1","port":8080,"migrate_vip":[{"target":""}]})");
  p = plan(type, state, changed);
  EXPECT_EQ(p.action, Action::Update);
  ApplyChangeResponse updated = apply(type, state, p.planned);
  EXPECT_TRUE(updated.diags.empty()) << summaries(updated.diags);
  state = decoded(type_, updated.newState);
  EXPECT_EQ(state.attr("port"), Value::Int(8080));

  // A rename replaces: delete the old object, then create the new one.
  Value renamed = configFrom(schema, R"({"name":"vs2","port":8080,"migrate_vip":[{"target":""}]})");
  p = plan(type, state, renamed);
  EXPECT_EQ(p.action, Action::Replace);
  // Stops here if the list is not exactly one path long, since the next line reads its first
  // entry. The name is the sole attribute in replaceOnChange.
  ASSERT_EQ(p.response.requiresReplace.size(), 1u);
  EXPECT_EQ(pathText(p.response.requiresReplace[0]), "name");
  // A null planned value is the delete half of the replacement. The create half below plans from a
  // null prior, as the old object is gone by then.
  ApplyChangeResponse gone = apply(type, state, Value::Null(type_));
  EXPECT_TRUE(gone.diags.empty());
  EXPECT_TRUE(decoded(type_, gone.newState).isNull());
  p = plan(type, none, renamed);
  state = decoded(type_, apply(type, none, p.planned).newState);
  EXPECT_EQ(state.attr("id"), Value::String("vs2"));

  // Destroy plan (should a host send one): null planned, private passed through.
  PlanChangeResponse destroyPlan =
      server->PlanResourceChange(type, dv(state), dv(none), dv(none), "keep");
  EXPECT_TRUE(decoded(type_, destroyPlan.planned).isNull());
  EXPECT_EQ(destroyPlan.plannedPrivate, "keep");

  // Five entries for all the steps above show that planning, the destroy plan included, runs no
  // callback. Creates start with an empty id even when the planned id is known, and the delete
  // gets the old id "vs1", not the new name.
  std::vector<std::string> want = {"create id= meta=client-dev1", "read id=vs1 meta=client-dev1",
                                   "update id=vs1 meta=client-dev1",
                                   "delete id=vs1 meta=client-dev1", "create id= meta=client-dev1"};
  EXPECT_EQ(script->calls, want);
}

// Values whose bytes the caller gives up are freed once decoded, and answer as plain views do.
TEST_F(SdkServer, GivenRequestValuesAreFreedOnceDecoded) {
  configure();
  const std::string type = "test_thing";
  Value none = Value::Null(type_);
  Value config = configFrom(schema, R"({"name":"vs1","port_list":[{"port_number":80}]})");
  Value planned = plan(type, none, config).planned;
  Value state = decoded(type_, apply(type, none, planned).newState);
  // Each case runs its RPC twice with equal values, once with plain views and once with given
  // ones. The answers are compared as encoded bytes, so a difference in encoding counts too.
  struct Case {
    const char* rpc;
    std::vector<Value> values;                                       // as the RPC takes them
    std::function<std::string(std::vector<DynamicValueView>)> call;  // its answer's bytes
  } cases[] = {
      {"ReadResource",
       {state},
       [&](std::vector<DynamicValueView> v) {
         return server->ReadResource(type, v[0], "").newState->msgpack;
       }},
      {"PlanResourceChange",
       {state, proposedFrom(config, state), config},
       [&](std::vector<DynamicValueView> v) {
         return server->PlanResourceChange(type, v[0], v[1], v[2], "").planned->msgpack;
       }},
      {"ApplyResourceChange",
       {state, state, config},
       [&](std::vector<DynamicValueView> v) {
         return server->ApplyResourceChange(type, v[0], v[1], v[2], "").newState->msgpack;
       }},
  };
  for (const auto& c : cases) {
    std::vector<DynamicValue> plain, given;
    std::vector<DynamicValueView> plainViews, givenViews;
    for (const Value& v : c.values) {
      plain.push_back(dv(v));
      given.push_back(dv(v));
    }
    // The views are made in a second loop, after both vectors are complete. They refer to the
    // strings inside the vectors, and a later push_back could move those strings and leave the
    // views dangling.
    for (size_t i = 0; i < plain.size(); ++i) {
      plainViews.emplace_back(plain[i]);
      // Passes pointers to the caller's own strings, which lets the server empty them. The plain
      // views above must leave their strings as they were.
      givenViews.push_back(DynamicValueView::Given(&given[i].msgpack, &given[i].json));
    }
    EXPECT_EQ(c.call(givenViews), c.call(plainViews)) << c.rpc;
    for (size_t i = 0; i < plain.size(); ++i) {
      EXPECT_FALSE(plain[i].msgpack.empty()) << c.rpc << " value " << i;
      EXPECT_TRUE(given[i].msgpack.empty()) << c.rpc << " value " << i;
      // An empty string can still own its old buffer. Comparing the capacity with that of a new
      // string shows that the memory itself was released.
      EXPECT_EQ(given[i].msgpack.capacity(), std::string().capacity()) << c.rpc << " value " << i;
    }
  }
}

TEST_F(SdkServer, PlannedIdWithoutAnIdentityFunction) {
  configure();
  script->create = [](ResourceData& d, const Meta&) {
    d.SetId("plain-" + d.GetString("name"));
    return Diagnostics{};
  };
  // The default update would set the id to the new name "b", while the plan promised to keep
  // "plain-a".
  script->update = [](ResourceData&, const Meta&) { return Diagnostics{}; };  // keeps the id
  Value none = Value::Null(type_);
  auto p = plan("test_plain", none, configFrom(schema, R"({"name":"a"})"));
  // Without an identity function the id can't be worked out before create runs, so the plan must
  // leave it unknown. The callback then settles it as "plain-a".
  EXPECT_FALSE(p.planned.attr("id").isKnown());
  Value state = decoded(type_, apply("test_plain", none, p.planned).newState);
  EXPECT_EQ(state.attr("id"), Value::String("plain-a"));
  p = plan("test_plain", state, configFrom(schema, R"({"name":"b"})"));
  EXPECT_EQ(p.action, Action::Update);  // nothing replaces without replaceOnChange
  // For a stored object the plan carries the known id over from the prior state, though the name
  // changes from "a" to "b".
  EXPECT_EQ(p.planned.attr("id"), Value::String("plain-a"));
  state = decoded(type_, apply("test_plain", state, p.planned).newState);
  EXPECT_EQ(state.attr("id"), Value::String("plain-a"));
  EXPECT_EQ(state.attr("name"), Value::String("b"));

  // With the identity function but an unknown name, the id is unknown too.
  Value unknownName = configFrom(schema, R"({})").withAttr("name", Value::Unknown(Type::String()));
  EXPECT_FALSE(plan("test_thing", none, unknownName).planned.attr("id").isKnown());
}

// The state each outcome leaves, and that core accepts it.
TEST_F(SdkServer, ApplyStateRules) {
  configure();
  Value none = Value::Null(type_);
  Value config = configFrom(schema, R"({"name":"a","port":1})");
  // Differs from the config in port alone, 0 against 1, so planning from it gives an update in
  // place and a kept prior state can be told from an applied one.
  Value prior = configFrom(schema, R"({"name":"a","port":0,"id":"a"})");
  // Makes a callback that fails after touching the id: a text sets it, "" clears it, and nullptr
  // leaves the incoming id alone. The lambda keeps just the pointer, which is enough because the
  // arguments are string literals.
  auto fail = [](const char* id) {
    return [id](ResourceData& d, const Meta&) {
      if (id) d.SetId(id);
      return Error("Unable to do it", "device said no");
    };
  };
  auto succeed = [](const char* id) {
    return [id](ResourceData& d, const Meta&) {
      d.SetId(id);
      return Diagnostics{};
    };
  };
  // The id left behind decides the state. A failed create that set an id keeps the object in
  // state, so Terraform goes on tracking it, while one with an empty id leaves null. A failed
  // update or delete keeps the whole prior state, so the next plan shows the change again. A
  // create that reports success with an empty id gets a diagnostic instead of passing silently.
  struct Case {
    const char* what;
    bool create, destroy;
    CrudFunc op;
    const char* wantId;  // nullptr: null state; "(prior)": the prior state
    const char* wantSummary;
  } cases[] = {
      {"create ok", true, false, succeed("a"), "a", ""},
      {"create refused", true, false, fail(""), nullptr, "Unable to do it"},
      {"create read back failed", true, false, fail("a"), "a", "Unable to do it"},
      {"create left no identity", true, false, succeed(""), nullptr,
       "The test_thing was not recorded"},
      {"create under another id", true, false, succeed("b"), "b",
       "Unexpected identity after create"},
      {"update failed", false, false, fail("a"), "(prior)", "Unable to do it"},
      {"update left no identity", false, false, succeed(""), "(prior)",
       "The test_thing was not recorded"},
      {"delete ok", false, true, succeed(""), nullptr, ""},
      {"delete failed", false, true, fail(nullptr), "(prior)", "Unable to do it"},
  };
  for (const auto& c : cases) {
    // The same function goes into all three callbacks, so the flags alone pick the operation: null
    // to planned is a create, prior to planned an update, prior to null a delete.
    script->create = script->update = script->destroy = c.op;
    script->read = [](ResourceData&, const Meta&) { return Diagnostics{}; };
    Value from = c.create ? none : prior;
    Value planned = c.destroy ? none : plan("test_thing", from, config).planned;
    ApplyChangeResponse r = apply("test_thing", from, planned);
    Value got = decoded(type_, r.newState);
    std::string summary = r.diags.empty() ? "" : r.diags.items()[0].summary;
    EXPECT_EQ(summary, c.wantSummary) << c.what;
    if (!c.wantId) {
      EXPECT_TRUE(got.isNull()) << c.what << ": " << got.debugString();
    } else if (std::string(c.wantId) == "(prior)") {
      EXPECT_EQ(got, prior) << c.what;
    } else {
      // Everything except the id must match the plan. For "create under another id" the plan says
      // "a", the callback sets "b", and the state keeps "b" along with the diagnostic.
      EXPECT_EQ(got, planned.withAttr("id", Value::String(c.wantId))) << c.what;
    }
  }
}

// Records the id each callback sees on entry, and within create also after each SetId. The
// callbacks write to a local vector by reference, so they must not run after this test body ends.
TEST_F(SdkServer, IdentityRuleInEachOperation) {
  configure();
  std::vector<std::string> seen;
  script->create = [&](ResourceData& d, const Meta& m) {
    seen.push_back("create:" + d.Id());
    d.SetId("x");
    // Create runs Read with the identity it just set; Read clears it.
    seen.push_back("create-after-set:" + d.Id());
    d.SetId("");
    seen.push_back("create-after-clear:" + d.Id());
    // The last id set is the one that counts, and it must be the name, since the plan already
    // promised "n".
    d.SetId(d.GetString("name"));
    (void)m;
    return Diagnostics{};
  };
  script->update = [&](ResourceData& d, const Meta&) {
    seen.push_back("update:" + d.Id());
    return Diagnostics{};
  };
  script->read = [&](ResourceData& d, const Meta&) {
    seen.push_back("read:" + d.Id());
    return Diagnostics{};
  };
  script->destroy = [&](ResourceData& d, const Meta&) {
    seen.push_back("delete:" + d.Id());
    d.SetId("");
    return Diagnostics{};
  };
  Value none = Value::Null(type_);
  Value state =
      decoded(type_, apply("test_thing", none,
                           plan("test_thing", none, configFrom(schema, R"({"name":"n"})")).planned)
                         .newState);
  server->ReadResource("test_thing", dv(state), "");
  state = decoded(
      type_,
      apply("test_thing", state,
            plan("test_thing", state, configFrom(schema, R"({"name":"n","port":2})")).planned)
          .newState);
  apply("test_thing", state, none);
  // Create starts with an empty id although the plan knows it is "n"; the other three start with
  // the stored id. The single read comes from the explicit ReadResource call, so apply does not
  // run the read callback by itself.
  std::vector<std::string> want = {
      "create:", "create-after-set:x", "create-after-clear:", "read:n", "update:n", "delete:n"};
  EXPECT_EQ(seen, want);
}

TEST_F(SdkServer, ReadRules) {
  configure();
  Value state = configFrom(schema, R"({"name":"a","id":"a","port_list":[{"port_number":1}]})");
  script->read = [](ResourceData& d, const Meta&) {
    d.SetId("");  // the device answered 404
    return Diagnostics{};
  };
  // An id cleared without an error means the object is gone: the state becomes null and no
  // diagnostic is given, so Terraform can plan to create it again.
  ReadResourceResponse gone = server->ReadResource("test_thing", dv(state), "p");
  EXPECT_TRUE(decoded(type_, gone.newState).isNull());
  EXPECT_TRUE(gone.diags.empty());

  // Clears the id and also returns an error. The error has to win, because a refused connection
  // says nothing about whether the object exists, and dropping it from state would lose track of
  // it.
  script->read = [](ResourceData& d, const Meta&) {
    d.SetId("");
    return Error("Unable to read thing a", "connection refused");
  };
  ReadResourceResponse failed = server->ReadResource("test_thing", dv(state), "p");
  EXPECT_EQ(decoded(type_, failed.newState), state);  // the stored state stays
  EXPECT_EQ(summaries(failed.diags), "[Unable to read thing a|connection refused]");
  EXPECT_EQ(failed.privateData, "p");

  // An empty stored id never reaches Read.
  size_t calls = script->calls.size();
  ReadResourceResponse empty =
      server->ReadResource("test_thing", dv(state.withAttr("id", Value::String(""))), "");
  EXPECT_TRUE(decoded(type_, empty.newState).isNull());
  EXPECT_EQ(script->calls.size(), calls);
}

TEST_F(SdkServer, SettingsNotYetKnownDeferConfigurationUntilApply) {
  // A plan whose provider block takes its address from another resource: Configure gets an
  // unknown value. The callback would only see "" and fail with a misleading error.
  Type t = ImpliedType(server->Definition().schema);
  // Only the address is unknown; retries is null, which counts as known. One unknown setting is
  // enough to put off the callback.
  Value unknown = Value::Object(
      t, {{"address", Value::Unknown(Type::String())}, {"retries", Value::Null(Type::Number())}});
  EXPECT_TRUE(server->Configure("1.11.0", dv(unknown)).empty());
  EXPECT_EQ(*configures, 0);

  // Planning a create needs no client value.
  Value config = configFrom(schema, R"({"name":"a"})");
  EXPECT_EQ(plan("test_thing", Value::Null(type_), config).action, Action::Create);

  // A stored object is not refreshed: its state stays, with a warning that says why.
  Value state = configFrom(schema, R"({"name":"b","id":"b"})");
  ReadResourceResponse read = server->ReadResource("test_thing", dv(state), "p");
  EXPECT_FALSE(read.diags.hasError());
  EXPECT_EQ(decoded(type_, read.newState), state);
  ASSERT_EQ(read.diags.items().size(), 1u);
  EXPECT_EQ(read.diags.items()[0].summary, "Refresh skipped");
  EXPECT_NE(read.diags.items()[0].detail.find("test_thing \"b\" was not read"), std::string::npos)
      << read.diags.items()[0].detail;
  EXPECT_EQ(read.privateData, "p");
  // An empty log shows that neither the plan nor the skipped refresh reached a callback, so none
  // ran without a client value.
  EXPECT_TRUE(script->calls.empty());

  // Known settings configure as usual, and refreshes read again.
  configure();
  EXPECT_EQ(*configures, 1);
  read = server->ReadResource("test_thing", dv(state), "p");
  EXPECT_TRUE(read.diags.empty()) << summaries(read.diags);
  EXPECT_EQ(script->calls, std::vector<std::string>{"read id=b meta=client-dev1"});
}

TEST_F(SdkServer, UpgradeFromJsonState) {
  // The stored object is looser than the schema: port is the text "8", and "removed", "gone" and
  // "old" are not in the schema at any level. The upgrade turns the text into the number 8 and
  // drops the extra names, nested ones included.
  UpgradeStateResponse r =
      server->UpgradeResourceState("test_thing", 0,
                                   R"({"id":"vs1","name":"vs1","port":"8","removed":true,
          "port_list":[{"port_number":80,"gone":"x","sampling_enable":[{"counters1":"all","old":1}]},
                       {"protocol":""}]})",
                                   {});
  EXPECT_TRUE(r.diags.empty()) << summaries(r.diags);
  Value want = configFrom(schema, R"({"id":"vs1","name":"vs1","port":8,
                  "port_list":[{"port_number":80,"sampling_enable":[{"counters1":"all"}]},{"protocol":""}]})");
  Value got = decoded(type_, r.upgraded);
  EXPECT_EQ(got, want) << got.debugString();
  EXPECT_EQ(got.attr("migrate_vip").elements().size(), 0u);  // a missing block: []
  EXPECT_FALSE(got.attr("migrate_vip").isNull());

  // "abc" can't be read as a number, so the upgrade gives an error at the path "port" and no
  // value, rather than a state with that attribute missing.
  UpgradeStateResponse bad = server->UpgradeResourceState("test_thing", 0, R"({"port":"abc"})", {});
  ASSERT_TRUE(bad.diags.hasError());
  EXPECT_FALSE(bad.upgraded);
  EXPECT_EQ(pathText(bad.diags.items()[0].attribute), "port");

  // With no JSON text the server reads the flat map form, where "port_list.#" holds the item count
  // and "port_list.0.port_number" a field of the first item. A count of 0 for sampling_enable
  // gives the same empty list as leaving it out, and the unlisted "bogus" is dropped.
  UpgradeStateResponse flat = server->UpgradeResourceState("test_thing", 0, "",
                                                           {{"id", "vs1"},
                                                            {"name", "vs1"},
                                                            {"port", "8"},
                                                            {"port_list.#", "1"},
                                                            {"port_list.0.port_number", "80"},
                                                            {"port_list.0.sampling_enable.#", "0"},
                                                            {"bogus", "1"}});
  EXPECT_TRUE(flat.diags.empty()) << summaries(flat.diags);
  EXPECT_EQ(
      decoded(type_, flat.upgraded),
      configFrom(schema, R"({"id":"vs1","name":"vs1","port":8,"port_list":[{"port_number":80}]})"));

  // A stored text that is not UTF-8 is upgraded as Terraform stores such bytes: U+FFFD.
  UpgradeStateResponse bytes =
      server->UpgradeResourceState("test_thing", 0, "", {{"id", "vs1"}, {"name", "vs\xA5"}});
  EXPECT_TRUE(bytes.diags.empty()) << summaries(bytes.diags);
  EXPECT_EQ(decoded(type_, bytes.upgraded).attr("name"), Value::String("vs\xEF\xBF\xBD"));

  // With neither JSON nor flat entries there is nothing to upgrade, which is answered with no
  // value and no error.
  UpgradeStateResponse nothing = server->UpgradeResourceState("test_thing", 0, "", {});
  EXPECT_FALSE(nothing.upgraded);
  EXPECT_TRUE(nothing.diags.empty());
}

TEST_F(SdkServer, UnknownTypesImportAndGarbageGetErrorDiagnostics) {
  configure();
  EXPECT_EQ(summaries(server->ImportResourceState("test_thing", "x").diags)
                .find("[resource test_thing doesn't support import|"),
            0u);
  // The resource calls below must all give this exact text for an unknown type, so the type lookup
  // has to come before the other arguments are used: the same value is passed as prior, proposed
  // and config.
  const std::string unknown =
      "[unknown resource type: nope|The provider has no resource type \"nope\".]";
  DynamicValue some = dv(configFrom(schema, R"({"name":"a"})"));
  EXPECT_EQ(summaries(server->ValidateResourceTypeConfig("nope", some)), unknown);
  EXPECT_EQ(summaries(server->PlanResourceChange("nope", some, some, some, "").diags), unknown);
  EXPECT_EQ(summaries(server->ApplyResourceChange("nope", some, some, some, "").diags), unknown);
  EXPECT_EQ(summaries(server->ReadResource("nope", some, "").diags), unknown);
  EXPECT_EQ(summaries(server->UpgradeResourceState("nope", 0, "{}", {}).diags), unknown);
  EXPECT_EQ(summaries(server->ImportResourceState("nope", "x").diags), unknown);
  EXPECT_TRUE(server->ValidateDataSourceConfig("d", some).hasError());
  EXPECT_TRUE(server->ReadDataSource("d", some).diags.hasError());

  // Each malformed value must come back as an error diagnostic from all the calls in the loop,
  // with no exception or crash. Plan gets it as the prior value and apply as the planned one, with
  // valid values in the other places.
  for (const std::string& junk :
       {std::string("\xc1"), std::string("\x83\xa4name"), std::string("\x92\x01\x02"),
        std::string("\xdd\xff\xff\xff\xff")}) {
    DynamicValue bad{junk, ""};
    Diagnostics v = server->ValidateResourceTypeConfig("test_thing", bad);
    ASSERT_TRUE(v.hasError());
    EXPECT_EQ(v.items()[0].summary, "Invalid config value");
    EXPECT_TRUE(server->PlanResourceChange("test_thing", bad, some, some, "").diags.hasError());
    EXPECT_TRUE(server->ApplyResourceChange("test_thing", some, bad, some, "").diags.hasError());
    EXPECT_TRUE(server->ReadResource("test_thing", bad, "").diags.hasError());
    EXPECT_TRUE(server->Configure("1", bad).hasError());
    EXPECT_TRUE(server->PrepareProviderConfig(bad).diags.hasError());
  }
  // The first field is empty, so the JSON text is what gets read; it breaks off after a key. The
  // upgrade call below feeds the same cut text through its own JSON path.
  DynamicValue badJson{"", "{\"name\":"};
  EXPECT_TRUE(server->ValidateResourceTypeConfig("test_thing", badJson).hasError());
  EXPECT_TRUE(server->UpgradeResourceState("test_thing", 0, "{\"name\":", {}).diags.hasError());
}

TEST_F(SdkServer, CallbacksThatThrowBecomeDiagnostics) {
  configure();
  // The return type is spelled out because `return {};` gives the compiler nothing to deduce it
  // from.
  script->create = [](ResourceData&, const Meta& meta) -> Diagnostics {
    (void)std::any_cast<int>(meta);  // the wrong client type: throws bad_any_cast
    return {};
  };
  Value none = Value::Null(type_);
  ApplyChangeResponse r = apply(
      "test_thing", none, plan("test_thing", none, configFrom(schema, R"({"name":"a"})")).planned);
  ASSERT_TRUE(r.diags.hasError());
  EXPECT_EQ(r.diags.items()[0].summary, "Internal error in the provider");
  // The callback threw before setting an id, so no object is recorded, just as for a create
  // refused by the device.
  EXPECT_TRUE(decoded(type_, r.newState).isNull());
}

// Runs creates in four threads while a fifth keeps swapping the client value, and checks that each
// create gets one complete client value. It uses its own server holding just the quiet type.
TEST_F(SdkServer, OperationsRunConcurrentlyWithConfigure) {
  configure();
  script->create = [](ResourceData& d, const Meta& meta) {
    d.SetId(d.GetString("name") + "@" + std::any_cast<const std::string&>(meta));
    return Diagnostics{};
  };
  Value none = Value::Null(type_);
  // The quiet type has no identity function, and its id depends on which client value the create
  // gets, so the planned id has to be unknown for either result to agree with the plan.
  Value planned =
      configFrom(schema, R"({"name":"a"})").withAttr("id", Value::Unknown(Type::String()));
  // The test resource records calls unguarded, so only the plain type (no recording) runs here.
  Resource quiet;
  quiet.schema = schema;
  quiet.create = [](ResourceData& d, const Meta& meta) {
    d.SetId(std::any_cast<const std::string&>(meta));
    return Diagnostics{};
  };
  Provider p = testProvider(script, configures);
  p.resources = {{"test_quiet", quiet}};
  ProviderServer s(p);
  Type t = ImpliedType(p.schema);
  auto settings = [&](const char* a) {
    return dv(Value::Object(
        t, {{"address", Value::String(a)}, {"retries", Value::Null(Type::Number())}}));
  };
  // Must come before the threads start; otherwise an early apply could meet a server that is not
  // configured yet and return no id.
  ASSERT_TRUE(s.Configure("1", settings("one")).empty());
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 200; ++n) {
        ApplyChangeResponse r = s.ApplyResourceChange("test_quiet", dv(none), dv(planned), {}, "");
        std::string id = decoded(type_, r.newState).attr("id").asString();
        // The create returns its client value as the id, so these two texts are the only right
        // answers. A half-replaced or missing client value would show up as something else.
        if (id != "client-one" && id != "client-two") bad = true;
      }
    });
  }
  threads.emplace_back([&] {
    // Even rounds set "two" and odd rounds "one", so the client value changes on each call while
    // the other threads make 800 applies in total.
    for (int n = 0; n < 200; ++n) s.Configure("1", settings(n % 2 ? "one" : "two"));
  });
  // All threads hold references to locals of this test, so they must be joined before the function
  // ends and before the flag is read.
  for (auto& th : threads) th.join();
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace sdk
