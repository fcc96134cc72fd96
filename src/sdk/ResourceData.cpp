/*
 * Reads and writes an operation's attributes against their schema. Get walks a dotted path through
 * the schema and the values side by side and turns what is unset or unknown into the zero value of
 * its type; a value kept by Set hides the one the operation started with. Set checks a value,
 * brings it to the attribute's type and keeps it apart in set_, or records why it did not fit.
 * WithSetValues later puts the kept values into a base object to form a new state.
 */
#include "sdk/ResourceData.h"

#include <charconv>
#include <vector>

namespace sdk {
namespace {

// The parts are views into `path`, so its text must outlive them. There is always at least one
// part: "" gives one empty part, and "a..b" gives "a", "" and "b".
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    parts.push_back(path.substr(start, dot == std::string_view::npos ? path.npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Takes decimal digits only: "-1", "+1" and "1x" give nullopt, the last because parsing stops
// before the end of the text. Text of more than 18 characters is refused before parsing.
std::optional<size_t> parseIndex(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  size_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Checks null and unknown before the kind, so that callers may read the content of a value that
// passes.
bool isKnownOf(const Value& v, Type::Kind kind) {
  return !v.isNull() && v.isKnown() && v.type().kind() == kind;
}

Value zeroFilled(const Value& v, const Schema& s, const Type& type);

// A whole element: every key of the element schema, unset ones as zero values. `type` is the
// element schema's implied type.
Value zeroFilledObject(const Value& v, const SchemaMap& schema, const Type& type) {
  bool known = isKnownOf(v, Type::Kind::Object);
  Value::Elements values;
  values.reserve(schema.size());
  // Walks the type, not the schema, because ObjectInTypeOrder takes the values by position.
  // schema.at throws for a name the schema lacks, so `type` must be the implied type and not a
  // resource type with the implicit "id".
  for (const auto& [name, at] : type.attributes()) {
    values.push_back(zeroFilled(known ? v.attr(name) : Value(), schema.at(name), at));
  }
  return Value::ObjectInTypeOrder(type, std::move(values));
}

// `type` is the attribute's type (TypeOf(s)).
Value zeroFilled(const Value& v, const Schema& s, const Type& type) {
  switch (s.kind) {
    case Schema::Kind::String:
      // An unknown value reads as the zero value too, so a caller cannot tell unknown, null and ""
      // apart here.
      return isKnownOf(v, Type::Kind::String) ? v : Value::String("");
    case Schema::Kind::Int:
      return isKnownOf(v, Type::Kind::Number) ? v : Value::Int(0);
    case Schema::Kind::Bool:
      return isKnownOf(v, Type::Kind::Bool) ? v : Value::Bool(false);
    case Schema::Kind::List: {
      static const SchemaMap kEmpty;
      // A list without an element schema is treated as one of objects with no attributes, which
      // matches what TypeOf gives for it.
      const SchemaMap& elem = s.elem ? *s.elem : kEmpty;
      Value::Elements out;
      if (isKnownOf(v, Type::Kind::List)) {
        out.reserve(v.elements().size());
        for (const auto& e : v.elements()) out.push_back(zeroFilledObject(e, elem, type.element()));
      }
      return Value::Collection(type, std::move(out));
    }
  }
  return Value();
}

bool conformInto(const Schema& s, const Type& type, const Value& v, const std::string& path,
                 Value& out, std::string* problem);

// Returns false so that a caller can report and leave in one statement. A null `problem` drops the
// text.
bool fail(std::string* problem, const std::string& path, const std::string& what) {
  if (problem) *problem = path + ": " + what;
  return false;
}

// A value that fits is kept as it is (shared); one that fits once converted is rebuilt.
bool conformElement(const SchemaMap& schema, const Type& type, const Value& v,
                    const std::string& path, Value& out, std::string* problem) {
  if (!v.isKnown() || v.isNull() || v.type().kind() != Type::Kind::Object) {
    return fail(problem, path,
                "an element object is required, got " +
                    (v.isKnown() ? (v.isNull() ? std::string("null") : v.type().friendlyName())
                                 : std::string("an unknown value")));
  }
  // Extra keys are refused before any conversion, so a misspelt key is reported instead of being
  // lost.
  for (const auto& [name, _] : v.attributes()) {
    if (!schema.count(name)) return fail(problem, path, "no attribute \"" + name + "\"");
  }
  bool same = v.type() == type;
  Value::Elements values;
  values.reserve(schema.size());
  // Walking the schema instead of the given object gives each schema key a value, also the keys
  // that the object leaves out.
  for (const auto& [name, s] : schema) {
    Value a;
    const Value& given = v.attr(name);
    if (!conformInto(s, type.attributes().at(name), given, path + "." + name, a, problem)) {
      return false;
    }
    // Equal types are not enough to keep `v`: a null nested list becomes an empty one on the way,
    // and then the object has to be rebuilt around it.
    same = same && a == given;
    values.push_back(std::move(a));
  }
  out = same ? v : Value::ObjectInTypeOrder(type, std::move(values));
  return true;
}

// `type` is the attribute's type (TypeOf(s)).
bool conformInto(const Schema& s, const Type& type, const Value& v, const std::string& path,
                 Value& out, std::string* problem) {
  // Unknown is ruled out first, since the checks below read the value's content.
  if (!v.isKnown()) return fail(problem, path, "the value is unknown");
  if (v.isNull()) {
    // A cleared block becomes an empty list, never a null one; a plain attribute becomes a null of
    // its own type.
    out = s.kind == Schema::Kind::List ? Value::Zero(type) : Value::Null(type);
    return true;
  }
  auto wrongType = [&](const char* wanted) {
    return fail(problem, path,
                std::string("a ") + wanted + " is required, got " + v.type().friendlyName());
  };
  switch (s.kind) {
    case Schema::Kind::String:
      if (v.type().kind() != Type::Kind::String) return wrongType("string");
      out = v;
      return true;
    case Schema::Kind::Int:
      if (v.type().kind() != Type::Kind::Number) return wrongType("number");
      if (!v.asNumber().isWhole()) {
        return fail(problem, path, "a whole number is required, got " + v.asNumber().text());
      }
      out = v;
      return true;
    case Schema::Kind::Bool:
      if (v.type().kind() != Type::Kind::Bool) return wrongType("bool");
      out = v;
      return true;
    case Schema::Kind::List: {
      if (v.type().kind() != Type::Kind::List) return wrongType("list of element objects");
      static const SchemaMap kEmpty;
      const SchemaMap& elem = s.elem ? *s.elem : kEmpty;
      const Type& elementType = type.element();
      bool same = v.type() == type;
      Value::Elements elements;
      elements.reserve(v.elements().size());
      for (size_t i = 0; i < v.elements().size(); ++i) {
        Value e;
        // The index goes into the path, so a bad second element is reported as "block.1.port: a
        // number is required, got string". The first problem ends the conversion.
        if (!conformElement(elem, elementType, v.elements()[i], path + "." + std::to_string(i), e,
                            problem)) {
          return false;
        }
        same = same && e == v.elements()[i];
        elements.push_back(std::move(e));
      }
      out = same ? v : Value::Collection(type, std::move(elements));
      return true;
    }
  }
  return fail(problem, path, "the attribute has no known kind");
}

}  // namespace

ResourceData::ResourceData(std::shared_ptr<const SchemaMap> schema, Value values, Value prior)
    : schema_(schema ? std::move(schema) : std::make_shared<const SchemaMap>()),
      values_(std::move(values)),
      prior_(std::move(prior)) {}

// The schema is copied, so the caller's map need not outlive this object. With a null prior, Id()
// is "" until SetId is called.
ResourceData::ResourceData(const SchemaMap& schema, Value values)
    : ResourceData(std::make_shared<const SchemaMap>(schema), std::move(values),
                   Value::Null(ResourceType(schema))) {}

Value ResourceData::Get(std::string_view path) const {
  // Walks the path by reference; only the value at its end is copied (and zero-filled).
  static const Value kNull;
  std::vector<std::string_view> parts = splitPath(path);
  const SchemaMap* schema = schema_.get();
  const Value* current = &values_;
  Value defaulted;
  // Each pass handles an attribute name and, for a list, the index after it. For "block.0.attr", i
  // = 0 finds the block, ++i reads index 0, and the next pass looks up "attr" (i = 2) in the
  // element schema.
  for (size_t i = 0; i < parts.size(); ++i) {
    auto it = schema->find(std::string(parts[i]));
    if (it == schema->end()) {
      // Only the bare path "id" falls back to the identity, and it goes through Id(), so an
      // identity set earlier in the operation is seen.
      if (i == 0 && parts.size() == 1 && parts[0] == "id") return Value::String(Id());
      return Value();
    }
    const Schema& s = it->second;
    const Value* v = isKnownOf(*current, Type::Kind::Object) ? &current->attr(it->first) : &kNull;
    if (i == 0) {
      // Set keeps whole top-level attributes, so the first part alone decides; a deeper path then
      // walks into the list that was set.
      if (auto set = set_.find(it->first); set != set_.end()) v = &set->second;
    }
    if (i == 0 && v->isNull() && !s.envDefault.empty()) {
      // A variable that is unset or does not convert leaves the value null, and it then reads as
      // the zero value.
      if (std::optional<Value> d = EnvDefaultAsValue(s)) {
        defaulted = std::move(*d);
        v = &defaulted;
      }
    }
    if (i + 1 == parts.size()) return zeroFilled(*v, s, TypeOf(s));
    if (s.kind != Schema::Kind::List || !s.elem) return Value();
    ++i;
    bool known = isKnownOf(*v, Type::Kind::List);
    if (parts[i] == "#") {
      if (i + 1 != parts.size()) return Value();
      return Value::Int(known ? static_cast<int64_t>(v->elements().size()) : 0);
    }
    std::optional<size_t> index = parseIndex(parts[i]);
    if (!index) return Value();
    // An index past the end goes on with a null element, so the rest of the path is still checked
    // against the schema: with two elements, "block.5.name" gives "" for a string.
    const Value* element = known && *index < v->elements().size() ? &v->elements()[*index] : &kNull;
    if (i + 1 == parts.size()) return zeroFilledObject(*element, *s.elem, ImpliedType(*s.elem));
    schema = s.elem.get();
    current = element;
  }
  return Value();
}

std::string ResourceData::GetString(std::string_view path) const {
  Value v = Get(path);
  return isKnownOf(v, Type::Kind::String) ? v.asString() : std::string();
}

int64_t ResourceData::GetInt(std::string_view path) const {
  Value v = Get(path);
  // A number that does not fit int64_t reads as 0 instead of being cut off.
  if (!isKnownOf(v, Type::Kind::Number) || !v.asNumber().isInt64()) return 0;
  return v.asNumber().int64();
}

std::string ResourceData::Id() const {
  // An identity set to "" counts as set and hides the prior one; this is how a read reports that
  // the object is gone.
  if (newId_) return *newId_;
  if (!isKnownOf(prior_, Type::Kind::Object)) return "";
  const Value& id = prior_.attr("id");
  return isKnownOf(id, Type::Kind::String) ? id.asString() : std::string();
}

void ResourceData::SetId(std::string id) { newId_ = std::move(id); }

// Never throws for a value that does not fit: the problem is recorded and the operation goes on. A
// value kept by an earlier Set of the same attribute then stays, while a later Set that fits
// replaces it.
void ResourceData::Set(std::string_view attribute, Value value) {
  std::string name(attribute);
  auto it = schema_->find(name);
  if (it == schema_->end()) {
    setProblems_.push_back(name + ": the schema has no such attribute" +
                           (name == "id" ? std::string(" (the identity is set with SetId)") : ""));
    return;
  }
  Value out;
  std::string problem;
  if (!conformInto(it->second, TypeOf(it->second), value, name, out, &problem)) {
    setProblems_.push_back(std::move(problem));
    return;
  }
  set_.insert_or_assign(std::move(name), std::move(out));
}

Value WithSetValues(const Value& base, const ResourceData& d) {
  // A null or unknown base has no attributes to replace and is returned as it is.
  if (d.SetValues().empty() || !isKnownOf(base, Type::Kind::Object)) return base;
  Value::Elements values;
  // The base's attributes give the order that ObjectInTypeOrder needs. An implicit "id" keeps the
  // base's value, because Set refuses that name; the caller puts the new identity in separately.
  for (const auto& [name, v] : base.attributes()) {
    auto set = d.SetValues().find(name);
    values.push_back(set == d.SetValues().end() ? v : set->second);
  }
  return Value::ObjectInTypeOrder(base.type(), std::move(values));
}

}  // namespace sdk
