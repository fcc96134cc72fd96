// Stored state under the current schema: JSON state (attributes the schema no longer has are
// dropped at any depth, missing ones are null, missing blocks are empty lists), or the flat
// keys of state last written by Terraform 0.11.
#include "sdk/Upgrade.h"

#include "util/utf8.h"

namespace sdk {
namespace {

// The flatmap text that stands for an unknown value.
constexpr const char* kUnknownText = "74D93920-ED26-11E3-AC10-0800200C9A66";

Value blocksNormalized(const SchemaMap& schema, const Value& object);

// `type` is the block list's type. What is already normalized is kept as it is (shared).
Value listNormalized(const Schema& s, const Type& type, const Value& v) {
  if (v.isNull() || !v.isKnown()) return Value::Collection(type, {});
  Value::Elements elements;
  elements.reserve(v.elements().size());
  bool same = true;
  for (const auto& e : v.elements()) {
    elements.push_back(blocksNormalized(*s.elem, e));
    same = same && elements.back() == e;
  }
  return same ? v : Value::Collection(type, std::move(elements));
}

// Block lists that are null become empty lists, at every depth.
Value blocksNormalized(const SchemaMap& schema, const Value& object) {
  if (object.isNull() || !object.isKnown()) return object;
  Value::Elements values;
  values.reserve(object.attributes().size());
  bool same = true;
  for (const auto& [name, v] : object.attributes()) {
    auto s = schema.find(name);
    bool block = s != schema.end() && s->second.kind == Schema::Kind::List && s->second.elem;
    values.push_back(block ? listNormalized(s->second, object.type().attributes().at(name), v) : v);
    same = same && values.back() == v;
  }
  return same ? object : Value::ObjectInTypeOrder(object.type(), std::move(values));
}

class FlatmapReader {
 public:
  FlatmapReader(const std::map<std::string, std::string>& flat, Diagnostics& diags)
      : flat_(flat), diags_(diags) {}

  Value object(const SchemaMap& schema, const std::string& prefix, bool withId) {
    Type type = withId ? ResourceType(schema) : ImpliedType(schema);
    Value::Attributes attrs;
    for (const auto& [name, t] : type.attributes()) {
      auto it = schema.find(name);
      if (it == schema.end()) {  // the implicit "id"
        attrs.emplace(name, primitive(Schema::Kind::String, prefix + name));
      } else if (it->second.kind == Schema::Kind::List && it->second.elem) {
        attrs.emplace(name, list(it->second, prefix + name));
      } else {
        attrs.emplace(name, primitive(it->second.kind, prefix + name));
      }
    }
    return Value::Object(type, std::move(attrs));
  }

 private:
  Value primitive(Schema::Kind kind, const std::string& key) {
    Type type = kind == Schema::Kind::Int    ? Type::Number()
                : kind == Schema::Kind::Bool ? Type::Bool()
                                             : Type::String();
    auto it = flat_.find(key);
    if (it == flat_.end() || it->second == kUnknownText) return Value::Null(type);
    const std::string& text = it->second;
    // Bytes that are not UTF-8 become U+FFFD, as Terraform would store them.
    if (kind == Schema::Kind::String) return Value::String(util::utf8::sanitize(text));
    if (kind == Schema::Kind::Bool && (text == "true" || text == "false")) {
      return Value::Bool(text == "true");
    }
    if (kind == Schema::Kind::Int) {
      if (auto n = Number::parse(text)) return Value::NumberVal(*n);
    }
    diags_.error("Invalid resource state",
                 "The stored value of " + key + " (\"" + text + "\") is not a " +
                     (kind == Schema::Kind::Int ? "number" : "bool") + ".",
                 pathOf(key));
    return Value::Null(type);
  }

  Value list(const Schema& s, const std::string& key) {
    Type element = ImpliedType(*s.elem);
    auto count = flat_.find(key + ".#");
    Value::Elements elements;
    if (count != flat_.end()) {
      std::optional<Number> n = Number::parse(count->second);
      // No more elements than keys: a forged count cannot make us build a huge list.
      int64_t limit = static_cast<int64_t>(flat_.size());
      if (!n || !n->isInt64() || n->int64() < 0 || n->int64() > limit) {
        if (count->second != kUnknownText) {
          diags_.error("Invalid resource state",
                       "The stored count " + key + ".# (\"" + count->second + "\") is invalid.",
                       pathOf(key));
        }
      } else {
        for (int64_t i = 0; i < n->int64(); ++i) {
          elements.push_back(object(*s.elem, key + "." + std::to_string(i) + ".", false));
        }
      }
    }
    return Value::List(element, std::move(elements));
  }

  const std::map<std::string, std::string>& flat_;
  Diagnostics& diags_;
};

}  // namespace

UpgradeStateResponse upgradeState(const ResourceEntry& r, const std::string& rawJson,
                                  const std::map<std::string, std::string>& flatmap) {
  UpgradeStateResponse out;
  if (!rawJson.empty()) {
    DecodeError err;
    std::optional<Value> state = decodeJson(r.type, rawJson, &err, {.dropUnknownAttributes = true});
    if (!state) {
      out.diags.error(
          "Invalid resource state",
          "The stored state of " + r.name + " does not fit its schema: " + err.describe() + ".",
          err.path);
      return out;
    }
    out.upgraded = encodeDynamic(blocksNormalized(*r.schema, *state));
    return out;
  }
  if (!flatmap.empty()) {
    Value state = FlatmapReader(flatmap, out.diags).object(*r.schema, "", HasImplicitId(*r.schema));
    if (!out.diags.hasError()) out.upgraded = encodeDynamic(state);
  }
  return out;
}

}  // namespace sdk
