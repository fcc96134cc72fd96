#include "ferrox/refresh.h"

#include <algorithm>

namespace ferrox {
namespace {

bool isBlock(const sdk::Schema& s) { return s.kind == sdk::Schema::Kind::List && s.elem; }

// Null, unknown, zero, "" or false: a value the provider never sent.
bool unset(const sdk::Value& v) {
  if (v.isNull() || !v.isKnown()) return true;
  switch (v.type().kind()) {
    case sdk::Type::Kind::String:
      return v.asString().empty();
    case sdk::Type::Kind::Number:
      return v.asNumber() == sdk::Number(0);
    case sdk::Type::Kind::Bool:
      return !v.asBool();
    case sdk::Type::Kind::List:
    case sdk::Type::Kind::Set:
    case sdk::Type::Kind::Map:
      return v.elements().empty() && v.attributes().empty();
    default:
      return false;
  }
}

sdk::Value refreshedBlock(const sdk::Value& recorded, const sdk::Value& device,
                          const sdk::SchemaMap& element) {
  if (unset(recorded) || device.isNull() || !device.isKnown()) return recorded;
  const sdk::Value::Elements& mine = recorded.elements();
  sdk::Value::Elements out;
  for (size_t i = 0; i < device.elements().size(); ++i) {
    const sdk::Value& theirs = device.elements()[i];
    out.push_back(i < mine.size() ? refreshed(mine[i], theirs, element) : asState(theirs, element));
  }
  return sdk::Value::List(sdk::ImpliedType(element), std::move(out));
}

}  // namespace

sdk::Value refreshed(const sdk::Value& recorded, const sdk::Value& device,
                     const sdk::SchemaMap& schema) {
  if (recorded.isNull() || !recorded.isKnown()) return recorded;
  sdk::Value::Attributes out;
  for (const auto& [name, s] : schema) {
    const sdk::Value& mine = recorded.attr(name);
    const sdk::Value& theirs = device.isNull() ? device : device.attr(name);
    if (isBlock(s)) {
      out.emplace(name, refreshedBlock(mine, theirs, *s.elem));
    } else if (unset(mine) || theirs.isNull() || !theirs.isKnown()) {
      out.emplace(name, mine);
    } else {
      out.emplace(name, theirs);
    }
  }
  // Attributes outside the schema (the implicit "id") stay as recorded.
  for (const auto& [name, v] : recorded.attributes()) out.emplace(name, v);
  return sdk::Value::Object(recorded.type(), std::move(out));
}

sdk::Value asState(const sdk::Value& device, const sdk::SchemaMap& schema) {
  sdk::Value::Attributes out;
  for (const auto& [name, s] : schema) {
    const sdk::Value& v = device.isNull() ? device : device.attr(name);
    if (isBlock(s)) {
      sdk::Value::Elements entries;
      if (!v.isNull() && v.isKnown()) {
        for (const sdk::Value& e : v.elements()) entries.push_back(asState(e, *s.elem));
      }
      out.emplace(name, sdk::Value::List(sdk::ImpliedType(*s.elem), std::move(entries)));
    } else {
      out.emplace(name, v.isNull() ? sdk::Value::Null(sdk::TypeOf(s)) : v);
    }
  }
  return sdk::Value::Object(sdk::ImpliedType(schema), std::move(out));
}

void setAttributes(sdk::ResourceData& d, const sdk::Value& value) {
  for (const auto& [name, s] : d.SchemaOf()) d.Set(name, value.attr(name));
}

}  // namespace ferrox
