// Values a callback Sets (their shapes, and what each operation makes of them), import through
// a resource's importer, and data sources: schema, validation and read, checked against
// Terraform core's rules.
#include <gtest/gtest.h>

#include "sdk/Server.h"
#include "support/sdk_core_rules.h"

namespace sdk {
namespace {

using testsupport::corerules::checkApply;
using testsupport::corerules::checkPlan;
using testsupport::corerules::configFrom;
using testsupport::corerules::proposedFrom;

// Every call builds a fresh map, so a test can copy or keep its schema without touching another's.
// port_list nests sampling_enable, which gives problem paths two list levels to name, such as
// port_list.0.sampling_enable.0.counters1. The MaxItems(1) on migrate_vip matters to the data
// source test, which expects the limit to be gone there.
SchemaMap thingSchema() {
  SchemaMap sampling{{"counters1", String()}};
  SchemaMap port{
      {"port_number", Int()}, {"protocol", String()}, {"sampling_enable", List(sampling)}};
  return {{"name", String()},
          {"port", Int()},
          {"enabled", Bool()},
          {"port_list", List(port)},
          {"migrate_vip", List(SchemaMap{{"target", String()}}).MaxItems(1)}};
}

// An object holding exactly `attrs` (its type is taken from them): Set needs no full type.
Value object(Value::Attributes attrs) {
  Type::Attributes types;
  // The types are read from attrs here, before the return statement moves attrs away. The
  // resulting object type names just the given keys, so it is usually narrower than the schema's
  // element type.
  for (const auto& [name, v] : attrs) types.emplace(name, v.type());
  return Value::Object(Type::Object(std::move(types)), std::move(attrs));
}
Value list(Value::Elements elements) {
  // The first element decides the type for the whole list. An empty list has no element to ask, so
  // it gets an object type with no attributes.
  Type t = elements.empty() ? Type::Object({}) : elements[0].type();
  return Value::List(t, std::move(elements));
}

// A port_list element as the state holds it: every key, unset ones null or [].
Value port(std::optional<int64_t> number, Value::Elements sampling = {}) {
  // Built on the first call and kept, since p and s are references into it.
  static const SchemaMap schema = thingSchema();
  const SchemaMap& p = *schema.at("port_list").elem;
  const SchemaMap& s = *p.at("sampling_enable").elem;
  Value::Elements samplingElements;
  for (auto& e : sampling) {
    // Each sampling element is rebuilt with the schema's own element type, and counters1 is the
    // one key carried over.
    samplingElements.push_back(Value::Object(ImpliedType(s), {{"counters1", e.attr("counters1")}}));
  }
  // For example, port(80) gives port_number 80, a null protocol and an empty sampling_enable list.
  // With std::nullopt the port_number is a null number instead of 0.
  return Value::Object(
      ImpliedType(p),
      {{"port_number", number ? Value::Int(*number) : Value::Null(Type::Number())},
       {"protocol", Value::Null(Type::String())},
       {"sampling_enable", Value::List(ImpliedType(s), std::move(samplingElements))}});
}
// Unlike list(), this takes the element type from the schema, so even an empty result carries the
// full port_list element type. Expected values are built with it because what is read back has the
// attribute's full shape.
Value ports(Value::Elements elements) {
  static const SchemaMap schema = thingSchema();
  return Value::List(ImpliedType(*schema.at("port_list").elem), std::move(elements));
}

// Each row Sets one value on an empty object and states the problem it must cause, if there is
// one. The second half checks how accepted values read back next to values that came from the
// configuration.
TEST(SdkSetImportDataSourceValues, ValuesFitTheirAttributeOrBecomeProblems) {
  struct Case {
    const char* attribute;
    Value value;
    const char* problem;  // "" when the value fits
  } cases[] = {
      {"name", Value::String("vs1"), ""},
      {"port", Value::Int(80), ""},
      {"enabled", Value::Bool(true), ""},
      {"name", Value::Null(Type::String()), ""},
      {"port", Value(), ""},  // a null of any type clears
      {"port_list", list({object({{"port_number", Value::Int(1)}})}), ""},
      {"port_list", Value(), ""},
      {"port", Value::String("80"), "port: a number is required, got string"},
      {"port", Value::NumberVal(*Number::parse("1.5")),
       "port: a whole number is required, got 1.5"},
      {"name", Value::Int(1), "name: a string is required, got number"},
      {"enabled", Value::String("true"), "enabled: a bool is required, got string"},
      {"name", Value::Unknown(Type::String()), "name: the value is unknown"},
      {"nope", Value::String("x"), "nope: the schema has no such attribute"},
      {"id", Value::String("x"),
       "id: the schema has no such attribute (the identity is set with SetId)"},
      {"port_list", Value::String("x"), "port_list: a list of element objects is required"},
      {"port_list", list({object({{"colour", Value::String("red")}})}),
       "port_list.0: no attribute \"colour\""},
      {"port_list", list({object({{"port_number", Value::String("x")}})}),
       "port_list.0.port_number: a number is required, got string"},
      {"port_list",
       list({object({{"sampling_enable", list({object({{"counters1", Value::Int(1)}})})}})}),
       "port_list.0.sampling_enable.0.counters1: a string is required, got number"},
      {"port_list", Value::List(Type::String(), {Value::String("x")}),
       "port_list.0: an element object is required, got string"},
  };
  for (const auto& c : cases) {
    // A new ResourceData for each row keeps one row's problems and values out of the next. It
    // starts from a null object, so whatever SetValues holds came from the Set below.
    ResourceData d(thingSchema(), Value::Null(ResourceType(thingSchema())));
    d.Set(c.attribute, c.value);
    std::string got = d.SetProblems().empty() ? "" : d.SetProblems()[0];
    // The comparison covers just the length of the expected text, so a longer message still
    // matches. With an empty expected text it compares "" with "" and passes whatever got holds,
    // which is why rows that fit also check below that SetProblems is empty.
    EXPECT_EQ(got.substr(0, std::string(c.problem).size()), c.problem) << c.attribute;
    if (*c.problem) {
      // A rejected value must not be stored, not even in part: in the nested rows the outer list
      // is well formed, yet nothing of it is kept.
      EXPECT_TRUE(d.SetValues().empty()) << c.attribute;
    } else {
      EXPECT_TRUE(d.SetProblems().empty()) << c.attribute << ": " << got;
    }
  }

  // What was set reads back, in the attribute's full shape (missing keys null, blocks []).
  ResourceData d(thingSchema(), configFrom(thingSchema(), R"({"name":"old","port":1})"));
  d.Set("name", Value::String("new"));
  d.Set("port_list", list({object({{"port_number", Value::Int(80)}})}));
  // An untyped null clears a block to an empty list of the schema's element type, not to a null
  // list, as the last check of this test shows.
  d.Set("migrate_vip", Value());
  EXPECT_EQ(d.GetString("name"), "new");
  // port was never Set, so the getter falls back to the configured 1, while name above gives the
  // Set value "new" over the configured "old".
  EXPECT_EQ(d.GetInt("port"), 1);
  // A dotted path walks into a Set list: attribute, element index, then key.
  EXPECT_EQ(d.GetInt("port_list.0.port_number"), 80);
  EXPECT_EQ(d.SetValues().at("port_list"), ports({port(80)}));
  SchemaMap schema = thingSchema();
  EXPECT_EQ(d.SetValues().at("migrate_vip"),
            Value::List(ImpliedType(*schema.at("migrate_vip").elem), {}));
}

// Runs a ProviderServer whose callbacks forward to the std::function members create, read and
// importer. The forwarding lambdas capture this and look the member up at call time, so a test can
// assign a new behaviour after the server is built and between two calls. Tests call configure()
// themselves, because some of them check what happens without it.
class SdkSetImportDataSource : public ::testing::Test {
 protected:
  void SetUp() override {
    Provider p;
    Resource r;
    r.schema = schema;
    r.identity = IdentityFrom("name");
    r.create = [this](ResourceData& d, const Meta& m) { return create(d, m); };
    // Update runs the same member as create, so replacing create changes both.
    r.update = [this](ResourceData& d, const Meta& m) { return create(d, m); };
    r.read = [this](ResourceData& d, const Meta& m) { return read(d, m); };
    r.destroy = [](ResourceData&, const Meta&) { return Diagnostics{}; };
    // The copy is taken once the other callbacks are in place, and the importer is added to the
    // copy alone. That leaves test_thing as the type that must refuse an import.
    Resource importable = r;
    importable.importState = [this](ResourceData& d, const Meta& m) { return importer(d, m); };
    p.resources["test_thing"] = r;
    p.resources["test_importable"] = importable;
    // The data source shares its name with a resource but is registered in a separate map. It also
    // shares the read member with both resources, so a test that replaces read changes all three.
    p.dataSources["test_thing"] = {DataSourceSchema(schema, {"name"}),
                                   [this](ResourceData& d, const Meta& m) { return read(d, m); }};
    // The provider's own configuration is ignored, and a plain string stands as the client, so
    // configuring needs no device.
    p.configure = [](const ResourceData&) { return ConfigureResult{std::string("client"), {}}; };
    server = std::make_unique<ProviderServer>(std::move(p));
  }

  // ASSERT_FALSE returns from this helper alone. If configuring fails, the failure is recorded but
  // the calling test carries on.
  void configure() {
    ASSERT_FALSE(
        server->Configure("1.11.0", encodeDynamic(Value::Object(Type::Object({}), {}))).hasError());
  }

  Value decoded(const Type& type, const std::optional<DynamicValue>& v) {
    // ASSERT macros need a function returning void, so this one records a failure with EXPECT and
    // returns a typed null. The caller can then go on to compare attributes without dereferencing
    // an empty optional.
    EXPECT_TRUE(v);
    if (!v) return Value::Null(type);
    DecodeError err;
    auto out = decodeMsgpack(type, v->msgpack, &err);
    EXPECT_TRUE(out) << err.describe();
    return out.value_or(Value::Null(type));
  }

  // Plan and apply a configuration from nothing, both checked against core's rules.
  ApplyChangeResponse createFrom(const Value& config) {
    // A null prior state is what makes the plan and the apply a creation.
    Value none = Value::Null(type_);
    PlanChangeResponse p = server->PlanResourceChange("test_thing", encodeDynamic(none),
                                                      encodeDynamic(proposedFrom(config, none)),
                                                      encodeDynamic(config), "");
    for (const auto& problem : checkPlan(schema, config, none, p)) ADD_FAILURE() << problem;
    // The apply is given the plan exactly as the server returned it, decoded and encoded again, so
    // a fault in the planned value shows up in the apply checks too.
    Value planned = decoded(type_, p.planned);
    ApplyChangeResponse a = server->ApplyResourceChange(
        "test_thing", encodeDynamic(none), encodeDynamic(planned), encodeDynamic(config), "");
    // Broken rules are added as failures without stopping, and the response is returned even when
    // it holds errors, since one test expects its create to fail.
    for (const auto& problem : checkApply(schema, planned, a)) ADD_FAILURE() << problem;
    return a;
  }

  // Must stay declared above type_, which is built from it: members are initialised in the order
  // of their declaration.
  SchemaMap schema = thingSchema();
  Type type_ = ResourceType(schema);
  // By default the object is created under its name and Sets nothing else.
  std::function<Diagnostics(ResourceData&, const Meta&)> create = [](ResourceData& d, const Meta&) {
    d.SetId(d.GetString("name"));
    return Diagnostics{};
  };
  // By default a read changes nothing, so a refresh must return the state it was given.
  std::function<Diagnostics(ResourceData&, const Meta&)> read = [](ResourceData&, const Meta&) {
    return Diagnostics{};
  };
  // Has no default. A test that reaches the importer must assign it first, because calling an
  // empty std::function throws std::bad_function_call.
  std::function<Diagnostics(ResourceData&, const Meta&)> importer;
  std::unique_ptr<ProviderServer> server;
};

TEST_F(SdkSetImportDataSource, ReadStateCarriesTheSetValuesAndAWrongShapeIsAnInternalError) {
  configure();
  // The stored port_list has one element with no keys given, so the read below has to replace an
  // element and not just add one.
  Value stored = configFrom(schema, R"({"name":"a","port":1,"id":"a","port_list":[{}]})");
  read = [](ResourceData& d, const Meta&) {
    d.Set("port", Value::Int(8080));
    d.Set("port_list", list({object({{"port_number", Value::Int(80)}})}));
    return Diagnostics{};
  };
  ReadResourceResponse r = server->ReadResource("test_thing", encodeDynamic(stored), "p");
  EXPECT_TRUE(r.diags.empty());
  // Only the two Set attributes differ from the stored state. The name, the id and the unset
  // blocks must come through the read untouched.
  Value want = stored.withAttr("port", Value::Int(8080)).withAttr("port_list", ports({port(80)}));
  EXPECT_EQ(decoded(type_, r.newState), want);

  // The first Set is valid and the second is not. One bad value discards the whole refresh, so the
  // good 8080 must not reach the state either, and port stays 1.
  read = [](ResourceData& d, const Meta&) {
    d.Set("port", Value::Int(8080));
    d.Set("port_list", Value::String("x"));
    return Diagnostics{};
  };
  r = server->ReadResource("test_thing", encodeDynamic(stored), "p");
  // Stops the test here if the count is wrong, since the next lines index the first item.
  ASSERT_EQ(r.diags.items().size(), 1u);
  EXPECT_EQ(r.diags.items()[0].summary, "Internal error in the provider");
  EXPECT_EQ(r.diags.items()[0].detail,
            "The read operation of test_thing set a value that does not fit the schema: "
            "port_list: a list of element objects is required, got string.");
  EXPECT_EQ(decoded(type_, r.newState), stored);  // the stored state stays
}

TEST_F(SdkSetImportDataSource, AnApplyReturnsItsPlanWhateverCreateSets) {
  configure();
  Value config = configFrom(schema, R"({"name":"a","port":1})");
  create = [](ResourceData& d, const Meta&) {
    d.SetId("a");
    d.Set("port", Value::Int(2));  // differs from the plan: ignored
    // The configuration has no port_list, so this element would contradict the plan just as the
    // port does.
    d.Set("port_list", list({object({{"port_number", Value::Int(80)}})}));
    return Diagnostics{};
  };
  ApplyChangeResponse a = createFrom(config);
  EXPECT_TRUE(a.diags.empty());
  // The port is still the planned 1, not the 2 that was Set, and port_list is as configured. The
  // id is the one addition.
  EXPECT_EQ(decoded(type_, a.newState), config.withAttr("id", Value::String("a")));

  // A planned unknown value (nothing this SDK plans, but core allows it) takes the set value.
  Value planned =
      config.withAttr("id", Value::String("a")).withAttr("port", Value::Unknown(Type::Number()));
  // Goes straight to the apply, because createFrom would plan the configuration and leave no
  // unknown in it. The unknown port becomes the 2 that create Sets, although the configuration
  // says 1.
  a = server->ApplyResourceChange("test_thing", encodeDynamic(Value::Null(type_)),
                                  encodeDynamic(planned), encodeDynamic(config), "");
  for (const auto& problem : checkApply(schema, planned, a)) ADD_FAILURE() << problem;
  EXPECT_EQ(decoded(type_, a.newState).attr("port"), Value::Int(2));

  // A set of the wrong shape fails the create; the object exists and is recorded (tainted).
  create = [](ResourceData& d, const Meta&) {
    d.SetId("a");
    d.Set("port", Value::String("two"));
    return Diagnostics{};
  };
  a = createFrom(config);
  ASSERT_TRUE(a.diags.hasError());
  EXPECT_EQ(a.diags.items()[0].summary, "Internal error in the provider");
  // The state comes back together with the error: SetId ran before the bad Set, so the object
  // counts as created. The rejected "two" leaves the port at its planned 1.
  EXPECT_EQ(decoded(type_, a.newState), config.withAttr("id", Value::String("a")));
}

TEST_F(SdkSetImportDataSource, ImportFillsAWholeObjectThatReadThenRefreshes) {
  configure();
  Value seen;
  std::string seenId;
  // Captures the locals of this test by reference, which holds because the server calls it within
  // this test's lifetime. It records what the importer is handed before anything is Set.
  importer = [&](ResourceData& d, const Meta&) {
    seen = d.Values();
    seenId = d.Id();
    d.Set("name", Value::String(d.Id()));
    d.Set("port_list", list({object({{"port_number", Value::Int(80)}})}));
    return Diagnostics{};
  };
  ImportStateResponse r = server->ImportResourceState("test_importable", "vs1");
  EXPECT_TRUE(r.diags.empty());
  EXPECT_EQ(seenId, "vs1");
  // Apart from the id, the importer starts from an object without content. The id is skipped
  // because it carries the import argument, checked just above.
  for (const auto& [name, v] : seen.attributes()) {
    if (name == "id") continue;
    EXPECT_TRUE(v.isNull() || v.elements().empty()) << name << " " << v.debugString();
  }
  ASSERT_EQ(r.imported.size(), 1u);
  EXPECT_EQ(r.imported[0].typeName, "test_importable");
  Value state = decoded(type_, r.imported[0].state);
  Value want =
      configFrom(schema, R"({"name":"vs1","id":"vs1"})").withAttr("port_list", ports({port(80)}));
  EXPECT_EQ(state, want);  // every attribute, null where unset, blocks []
  EXPECT_TRUE(state.isWhollyKnown());

  // Terraform reads the imported object next.
  ReadResourceResponse refreshed =
      server->ReadResource("test_importable", *r.imported[0].state, r.imported[0].privateData);
  EXPECT_TRUE(refreshed.diags.empty());
  EXPECT_EQ(decoded(type_, refreshed.newState), want);

  struct Case {
    const char* what;
    std::function<Diagnostics(ResourceData&, const Meta&)> importer;
    const char* summary;  // "" when the import succeeds
    // Looked at just for rows that succeed, since a failed import has no state to decode.
    bool nullState;
  } cases[] = {
      {"not found",
       [](ResourceData& d, const Meta&) {
         // Clearing the id says that the object does not exist. This is no error to the server: it
         // still returns one imported entry, but with a null state.
         d.SetId("");
         return Diagnostics{};
       },
       "", true},
      {"failed",
       [](ResourceData& d, const Meta&) {
         // A value Set before the failure must not lead to a partly filled import.
         d.Set("name", Value::String("x"));
         return Error("Unable to read vs1", "device said no");
       },
       "Unable to read vs1", false},
      {"wrong shape",
       [](ResourceData& d, const Meta&) {
         d.Set("port_list", Value::Int(1));
         return Diagnostics{};
       },
       "Internal error in the provider", false},
      {"throws", [](ResourceData&, const Meta&) -> Diagnostics { throw std::runtime_error("x"); },
       "Internal error in the provider", false},
  };
  for (const auto& c : cases) {
    // Takes effect at once, as the resource's lambda reads this member on each import. The earlier
    // importer and its captured references are dropped here.
    importer = c.importer;
    r = server->ImportResourceState("test_importable", "vs1");
    std::string summary = r.diags.empty() ? "" : r.diags.items()[0].summary;
    EXPECT_EQ(summary, c.summary) << c.what;
    if (*c.summary) {
      EXPECT_TRUE(r.imported.empty()) << c.what;  // an error imports nothing
    } else {
      ASSERT_EQ(r.imported.size(), 1u) << c.what;
      EXPECT_EQ(decoded(type_, r.imported[0].state).isNull(), c.nullState) << c.what;
    }
  }

  // A type without an importer keeps refusing.
  r = server->ImportResourceState("test_thing", "vs1");
  ASSERT_TRUE(r.diags.hasError());
  EXPECT_EQ(r.diags.items()[0].summary, "resource test_thing doesn't support import");
  EXPECT_TRUE(r.imported.empty());
}

TEST_F(SdkSetImportDataSource, ImportBeforeConfigureIsAnError) {
  // This importer would succeed, so the error has to come from the server's own check and not from
  // the callback.
  importer = [](ResourceData&, const Meta&) { return Diagnostics{}; };
  ImportStateResponse r = server->ImportResourceState("test_importable", "vs1");
  ASSERT_TRUE(r.diags.hasError());
  EXPECT_EQ(r.diags.items()[0].summary, "Provider not configured");
  EXPECT_TRUE(r.imported.empty());
}

TEST_F(SdkSetImportDataSource, DataSourceSchemaValidationAndRead) {
  // The same call as in SetUp, so ds describes the schema the server holds for its data source.
  SchemaMap ds = DataSourceSchema(schema, {"name"});
  EXPECT_TRUE(ds.at("name").required);
  // Everything not named as an argument turns into output: computed, and neither optional nor
  // required.
  for (const char* computed : {"port", "enabled", "port_list", "migrate_vip"}) {
    EXPECT_TRUE(ds.at(computed).computed && !ds.at(computed).optional && !ds.at(computed).required)
        << computed;
  }
  // The resource schema limits migrate_vip to one element. Here the limit is dropped to 0, as a
  // user no longer writes this list.
  EXPECT_EQ(ds.at("migrate_vip").maxItems, 0);

  // Blocks are computed attributes of list-of-object type; "id" is there as for resources.
  GetSchemaResponse s = server->GetSchema();
  ASSERT_EQ(s.dataSources.count("test_thing"), 1u);
  const SchemaBlock& block = s.dataSources.at("test_thing").block;
  EXPECT_TRUE(block.blockTypes.empty());
  std::map<std::string, SchemaAttribute> attrs;
  // Indexed by name so that the checks don't depend on the order in which the server lists
  // attributes.
  for (const auto& a : block.attributes) attrs.emplace(a.name, a);
  // The five attributes of thingSchema plus the id.
  ASSERT_EQ(attrs.size(), 6u);
  EXPECT_TRUE(attrs.at("name").required);
  EXPECT_TRUE(attrs.at("port_list").computed);
  EXPECT_FALSE(attrs.at("port_list").optional);
  EXPECT_EQ(attrs.at("port_list").typeJson, TypeOf(schema.at("port_list")).json());
  EXPECT_TRUE(attrs.at("id").computed);

  Type dsType = ResourceType(ds);
  // As core decodes a data block: computed attributes (the blocks too) null.
  auto config = [&](const std::string& json) {
    Value c = configFrom(ds, json);
    for (const char* list : {"port_list", "migrate_vip"}) {
      // Replaces whatever configFrom put in for the two blocks with a null of the full list type.
      c = c.withAttr(list, Value::Null(TypeOf(ds.at(list))));
    }
    return encodeDynamic(c);
  };
  // The validation calls run before configure(), so they also show that validating needs no
  // configured provider.
  EXPECT_TRUE(server->ValidateDataSourceConfig("test_thing", config(R"({"name":"a"})")).empty());
  Diagnostics missing = server->ValidateDataSourceConfig("test_thing", config("{}"));
  ASSERT_TRUE(missing.hasError());
  EXPECT_EQ(missing.items()[0].summary, "Missing required argument");
  Diagnostics computed =
      server->ValidateDataSourceConfig("test_thing", config(R"({"name":"a","port":1})"));
  ASSERT_TRUE(computed.hasError());
  EXPECT_EQ(computed.items()[0].summary, "Value for unconfigurable attribute");
  EXPECT_EQ(server->ValidateDataSourceConfig("nope", config("{}")).items().at(0).summary,
            "unknown data source type: nope");

  // Read before Configure: an error; after it: the config with what Read set and the id.
  read = [](ResourceData& d, const Meta&) {
    // enabled and migrate_vip are left alone on purpose: below, the state must still be wholly
    // known, with enabled null and not unknown.
    d.SetId(d.GetString("name"));
    d.Set("port", Value::Int(80));
    d.Set("port_list", list({object({{"port_number", Value::Int(80)}})}));
    return Diagnostics{};
  };
  // Must come before configure(), as there is no way back to the unconfigured state within a test.
  EXPECT_EQ(
      server->ReadDataSource("test_thing", config(R"({"name":"a"})")).diags.items().at(0).summary,
      "Provider not configured");
  configure();
  ReadDataSourceResponse r = server->ReadDataSource("test_thing", config(R"({"name":"a"})"));
  EXPECT_TRUE(r.diags.empty());
  Value state = decoded(dsType, r.state);
  EXPECT_TRUE(state.isWhollyKnown());
  EXPECT_EQ(state.attr("name"), Value::String("a"));
  EXPECT_EQ(state.attr("id"), Value::String("a"));
  EXPECT_EQ(state.attr("port"), Value::Int(80));
  // The callback gave just port_number; the other keys of the element are filled in, as for a
  // resource.
  EXPECT_EQ(state.attr("port_list"), ports({port(80)}));
  EXPECT_TRUE(state.attr("enabled").isNull());

  read = [](ResourceData&, const Meta&) { return Error("No thing named a", "device: 404"); };
  r = server->ReadDataSource("test_thing", config(R"({"name":"a"})"));
  ASSERT_TRUE(r.diags.hasError());
  EXPECT_EQ(r.diags.items()[0].summary, "No thing named a");
  // A failed data source read returns no state at all, whereas a failed resource read gives back
  // the stored one.
  EXPECT_FALSE(r.state);
  EXPECT_TRUE(server->ReadDataSource("nope", config("{}")).diags.hasError());
}

}  // namespace
}  // namespace sdk
