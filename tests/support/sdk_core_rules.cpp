/*
 * Plays the host's part in tests: it decodes a provider's answer, compares it with the values that
 * were sent and returns each broken rule as text, an empty list meaning none was found. checkPlan
 * leads into planObject, which sends attributes to planAttribute and nested blocks to planBlocks,
 * which calls planObject again for each entry. checkApply walks the planned and actual values side
 * by side in compatible. An answer that cannot be decoded ends a check early, while differences
 * inside the walk accumulate. The last functions prepare inputs and classify the resulting action.
 */
#include "sdk_core_rules.h"

#include <gtest/gtest.h>

namespace testsupport::corerules {

using namespace sdk;

namespace {

std::string at(const std::string& path) { return path.empty() ? "(root)" : path; }

// Accepts a planned value that equals the config, keeps the prior value while the config sets one,
// or fills a computed attribute the config leaves null. With config "A" and prior "a", planning
// "A" or "a" passes and "b" is reported.
void planAttribute(const std::string& path, bool computed, const Value& config, const Value& prior,
                   const Value& planned, Problems& out) {
  if (planned == config) return;
  if (!prior.isNull() && prior.isKnown() && planned == prior && !config.isNull()) return;
  if (computed && config.isNull()) return;
  // A prior value does not help here: once a non-computed attribute is gone from the config, the
  // plan must be null.
  if (config.isNull() && !computed) {
    out.push_back(at(path) + ": planned value " + planned.debugString() +
                  " for a non-computed attribute");
    return;
  }
  out.push_back(at(path) + ": planned value " + planned.debugString() +
                " does not match config value " + config.debugString() +
                (prior.isNull() ? "" : " nor prior value " + prior.debugString()));
}

void planObject(const SchemaMap& schema, bool topLevel, const std::string& path,
                const Value& config, const Value& prior, const Value& planned, Problems& out);

void planBlocks(const std::string& path, const Schema& s, const Value& config, const Value& prior,
                const Value& planned, Problems& out) {
  // Equality is tested first, so an unknown block list planned as the same unknown passes before
  // the checks below would report it.
  if (planned == config) return;
  if (!planned.isKnown()) {
    out.push_back(path + ": attribute representing nested block must not be unknown itself");
    return;
  }
  if (planned.isNull()) {
    out.push_back(path +
                  ": attribute representing a list of nested blocks must be empty to "
                  "indicate no blocks, not null");
    return;
  }
  if (!config.isKnown()) {
    out.push_back(path + ": planned value for unknown dynamic block");
    return;
  }
  // Both values are known by now, so their elements can be counted; a null config counts as zero
  // blocks.
  size_t configCount = config.isNull() ? 0 : config.elements().size();
  if (planned.elements().size() != configCount) {
    out.push_back(path + ": block count in plan (" + std::to_string(planned.elements().size()) +
                  ") disagrees with count in config (" + std::to_string(configCount) + ")");
    return;
  }
  for (size_t i = 0; i < configCount; ++i) {
    // Blocks are paired by index. With one prior block and two planned, entry 1 is checked against
    // a null prior.
    Value priorElem = !prior.isNull() && prior.isKnown() && i < prior.elements().size()
                          ? prior.elements()[i]
                          : Value::Null(planned.elements()[i].type());
    planObject(*s.elem, false, path + "." + std::to_string(i), config.elements()[i], priorElem,
               planned.elements()[i], out);
  }
}

void planObject(const SchemaMap& schema, bool topLevel, const std::string& path,
                const Value& config, const Value& prior, const Value& planned, Problems& out) {
  if (!planned.isKnown()) {
    out.push_back(at(path) + ": planned an unknown block element");
    return;
  }
  auto child = [&](const std::string& name) { return path.empty() ? name : path + "." + name; };
  auto attrOf = [](const Value& v, const std::string& name, const Type& t) {
    // A null config or prior object, as on create, gives null for each attribute.
    return v.isNull() ? Value::Null(t) : v.attr(name);
  };
  // The loop follows the planned type, not the schema, because the type also holds the id that the
  // schema lacks.
  for (const auto& [name, t] : planned.type().attributes()) {
    Value c = attrOf(config, name, t), p = attrOf(prior, name, t), n = planned.attr(name);
    auto it = schema.find(name);
    if (it == schema.end()) {  // the implicit id: optional + computed
      planAttribute(child(name), topLevel, c, p, n, out);
    } else if (it->second.kind == Schema::Kind::List && it->second.elem) {
      planBlocks(child(name), it->second, c, p, n, out);
    } else {
      planAttribute(child(name), it->second.computed, c, p, n, out);
    }
  }
}

// Requires the applied value to equal the planned one wherever the plan was known, descending
// through objects and lists. A planned unknown id may become "7" or null, but a planned "a" that
// comes back as "b" is reported with its path.
void compatible(const SchemaMap* schema, const std::string& path, const Value& planned,
                const Value& actual, Problems& out) {
  if (!planned.isKnown()) return;  // any value of the type is fine
  if (planned.isNull() != actual.isNull()) {
    out.push_back(at(path) + ": was " + planned.debugString() + ", but now " +
                  actual.debugString());
    return;
  }
  // Nullness agrees at this point, so both are null and there is nothing to descend into.
  if (planned.isNull()) return;
  if (planned.type().kind() == Type::Kind::Object) {
    for (const auto& [name, t] : planned.type().attributes()) {
      const SchemaMap* inner = nullptr;
      if (schema) {
        auto it = schema->find(name);
        if (it != schema->end() && it->second.elem) inner = it->second.elem.get();
      }
      compatible(inner, path.empty() ? name : path + "." + name, planned.attr(name),
                 actual.attr(name), out);
    }
    return;
  }
  if (planned.type().kind() == Type::Kind::List) {
    if (!actual.isKnown() || planned.elements().size() != actual.elements().size()) {
      out.push_back(at(path) + ": block count changed from " +
                    std::to_string(planned.elements().size()) + " to " +
                    std::to_string(actual.isKnown() ? actual.elements().size() : 0));
      return;
    }
    for (size_t i = 0; i < planned.elements().size(); ++i) {
      compatible(schema, path + "." + std::to_string(i), planned.elements()[i],
                 actual.elements()[i], out);
    }
    return;
  }
  if (!(planned == actual)) {
    out.push_back(at(path) + ": was " + planned.debugString() + ", but now " +
                  actual.debugString());
  }
}

// Replaces null block lists with empty ones at each nesting level, the form planBlocks expects for
// "no blocks".
Value blocksAsEmptyLists(const SchemaMap& schema, const Value& object) {
  if (object.isNull() || !object.isKnown()) return object;
  Value out = object;
  for (const auto& [name, s] : schema) {
    if (s.kind != Schema::Kind::List || !s.elem) continue;
    const Value& v = object.attr(name);
    Value::Elements elements;
    if (!v.isNull() && v.isKnown()) {
      for (const auto& e : v.elements()) elements.push_back(blocksAsEmptyLists(*s.elem, e));
    } else if (!v.isKnown()) {
      // An unknown list stays as it is, because its number of blocks is not known yet.
      continue;
    }
    out = out.withAttr(name, Value::List(ImpliedType(*s.elem), std::move(elements)));
  }
  return out;
}

}  // namespace

// Returns no value only after recording a problem, so callers can simply stop. An absent answer is
// a null value, while one without msgpack bytes is an error.
std::optional<Value> coreDecode(const Type& type, const std::optional<DynamicValue>& dv,
                                Problems& problems) {
  if (!dv) return Value::Null(type);  // a missing DynamicValue reads as null
  if (dv->msgpack.empty()) {
    problems.push_back("answer is not msgpack (0.12-0.14 read only msgpack)");
    return std::nullopt;
  }
  DecodeError err;
  std::optional<Value> v = decodeMsgpack(type, dv->msgpack, &err);
  if (!v) problems.push_back("Provider produced invalid object: " + err.describe());
  return v;
}

Problems checkPlan(const SchemaMap& schema, const Value& config, const Value& prior,
                   const PlanChangeResponse& plan) {
  Problems out;
  if (plan.legacyTypeSystem) out.push_back("legacy_type_system is set");
  // The config's type drives the decoding, so even a null config must carry the resource's type.
  std::optional<Value> planned = coreDecode(config.type(), plan.planned, out);
  if (!planned) return out;
  if (config.isNull()) {
    if (!planned->isNull()) out.push_back("planned for existence but config wants absence");
    return out;
  }
  if (planned->isNull()) {
    out.push_back("planned for absence but config wants existence");
    return out;
  }
  planObject(schema, true, "", config, prior, *planned, out);
  for (const auto& path : plan.requiresReplace) {
    // Only the first step of a path is looked up, among the top-level attributes.
    if (path.empty() || !planned->type().attributes().count(path[0].name)) {
      out.push_back("requires replacement on a non-existent attribute path");
    }
  }
  return out;
}

Problems checkApply(const SchemaMap& schema, const Value& planned,
                    const ApplyChangeResponse& apply) {
  Problems out;
  if (apply.legacyTypeSystem) out.push_back("legacy_type_system is set");
  std::optional<Value> actual = coreDecode(planned.type(), apply.newState, out);
  if (!actual) return out;
  // This comes before the return on errors, so an unknown value is reported even when the apply
  // failed.
  if (!actual->isWhollyKnown()) out.push_back("the provider still indicated an unknown value");
  if (apply.diags.hasError()) return out;  // with errors core saves what came, unchecked
  if (planned.isNull()) {
    if (!actual->isNull()) out.push_back("After applying a Delete plan, a non-null object");
    return out;
  }
  if (actual->isNull()) {
    out.push_back("Root object was present, but now absent");
    return out;
  }
  compatible(&schema, "", planned, *actual, out);
  return out;
}

const char* actionName(Action a) {
  switch (a) {
    case Action::NoOp:
      return "NoOp";
    case Action::Create:
      return "Create";
    case Action::Update:
      return "Update";
    case Action::Replace:
      return "Replace";
    case Action::Delete:
      return "Delete";
  }
  return "?";
}

Action actionOf(const Value& prior, const Value& planned, const std::vector<AttributePath>& rr) {
  // The null cases are settled first because the comparison below reads attributes of both
  // objects.
  if (planned.isNull()) return Action::Delete;
  if (prior.isNull()) return Action::Create;
  if (planned == prior) return Action::NoOp;
  for (const auto& path : rr) {
    // A replacement path counts only if its top-level attribute differs: with "name" listed but
    // just "size" changed, the action is Update.
    if (!path.empty() && !(prior.attr(path[0].name) == planned.attr(path[0].name))) {
      return Action::Replace;
    }
  }
  return Action::Update;
}

// Carries over the prior id alone when the config leaves it null; other attributes stay as
// configured. Prior id "7" gives "7", and no prior gives null.
Value proposedFrom(const Value& config, const Value& prior) {
  if (config.isNull()) return config;
  if (config.attr("id").isNull()) {
    return config.withAttr("id", prior.isNull() ? Value::Null(Type::String()) : prior.attr("id"));
  }
  return config;
}

Value configFrom(const SchemaMap& schema, const std::string& json) {
  DecodeError err;
  std::optional<Value> v = decodeJson(ResourceType(schema), json, &err);
  EXPECT_TRUE(v) << json << ": " << err.describe();
  // EXPECT_TRUE does not end the function, so a typed null is returned after the failure is
  // recorded.
  if (!v) return Value::Null(ResourceType(schema));
  return blocksAsEmptyLists(schema, *v);
}

}  // namespace testsupport::corerules
