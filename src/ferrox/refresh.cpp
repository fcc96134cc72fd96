/*
 * Merges a recorded object with the device's document into the next state value. refreshed walks
 * the recorded attributes and hands nested lists to refreshedBlock, which calls refreshed again
 * for entries both sides have and asStateOf for those only the device has. asState skips the merge
 * and builds the value from the document alone, for callers with nothing recorded, such as
 * importEthernet. Objects are built by position, so each loop must push exactly one value per
 * attribute, in the type's order.
 */
#include "ferrox/refresh.h"

#include <algorithm>

namespace ferrox {
namespace {

// The elem test also covers the callers, which dereference elem once this returns true. A list
// without it is treated as one plain value and replaced whole.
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
      // An object counts as set even when everything inside it is empty.
      return false;
  }
}

sdk::Value asStateOf(const sdk::Value& device, const sdk::SchemaMap& schema, const sdk::Type& type);

sdk::Value refreshedBlock(const sdk::Value& recorded, const sdk::Value& device,
                          const sdk::SchemaMap& element) {
  // A device list that is known but empty does not stop here: the loop then adds nothing and all
  // recorded entries are dropped.
  if (unset(recorded) || device.isNull() || !device.isKnown()) return recorded;
  const sdk::Type& elementType = recorded.type().element();
  const sdk::Value::Elements& mine = recorded.elements();
  const sdk::Value::Elements& theirs = device.elements();
  sdk::Value::Elements out;
  out.reserve(theirs.size());
  // Entries are paired by index, not by a key. With two recorded and three on the device, the
  // first two are merged and the third is built from the document; with one on the device, the
  // second recorded entry is dropped.
  for (size_t i = 0; i < theirs.size(); ++i) {
    if (i >= mine.size()) {
      out.push_back(asStateOf(theirs[i], element, elementType));
      continue;
    }
    sdk::Value entry = refreshed(mine[i], theirs[i], element);
    out.push_back(entry == mine[i] ? mine[i] : std::move(entry));  // unchanged: shared
  }
  if (out == mine) return recorded;
  // The type is taken from the recorded list because an empty result has no element to derive it
  // from.
  return sdk::Value::Collection(recorded.type(), std::move(out));
}

sdk::Value asStateOf(const sdk::Value& device, const sdk::SchemaMap& schema,
                     const sdk::Type& type) {
  sdk::Value::Elements out;
  out.reserve(type.attributes().size());
  // Driven by the type, not the document, so a null device still yields a complete object: null
  // attributes and empty block lists. importEthernet relies on this for an interface it could not
  // read.
  for (const auto& [name, t] : type.attributes()) {
    const sdk::Value& v = device.isNull() ? device : device.attr(name);
    auto s = schema.find(name);
    if (s != schema.end() && isBlock(s->second)) {
      sdk::Value::Elements entries;
      if (!v.isNull() && v.isKnown()) {
        entries.reserve(v.elements().size());
        for (const sdk::Value& e : v.elements()) {
          entries.push_back(asStateOf(e, *s->second.elem, t.element()));
        }
      }
      out.push_back(sdk::Value::Collection(t, std::move(entries)));
    } else {
      out.push_back(v.isNull() ? sdk::Value::Null(t) : v);
    }
  }
  return sdk::Value::ObjectInTypeOrder(type, std::move(out));
}

}  // namespace

sdk::Value refreshed(const sdk::Value& recorded, const sdk::Value& device,
                     const sdk::SchemaMap& schema) {
  if (recorded.isNull() || !recorded.isKnown()) return recorded;
  sdk::Value::Elements out;
  out.reserve(recorded.attributes().size());
  for (const auto& [name, mine] : recorded.attributes()) {
    auto s = schema.find(name);
    const sdk::Value& theirs = device.isNull() ? device : device.attr(name);
    if (s == schema.end()) {
      out.push_back(mine);  // outside the schema (the implicit "id"): as recorded
    } else if (isBlock(s->second)) {
      // Blocks are handled before the unset test below because refreshedBlock makes that test
      // itself.
      out.push_back(refreshedBlock(mine, theirs, *s->second.elem));
    } else if (unset(mine) || theirs.isNull() || !theirs.isKnown()) {
      // A recorded 0 stays 0 though the device says 80, and a recorded 80 stays when the key is
      // missing; a recorded 80 against 443 falls to the next branch and becomes 443.
      out.push_back(mine);
    } else {
      out.push_back(theirs);
    }
  }
  return sdk::Value::ObjectInTypeOrder(recorded.type(), std::move(out));
}

sdk::Value asState(const sdk::Value& device, const sdk::SchemaMap& schema) {
  return asStateOf(device, schema, sdk::ImpliedType(schema));
}

void setAttributes(sdk::ResourceData& d, const sdk::Value& value) {
  // Goes through the schema's names, so the implicit "id" is not touched; an importer sets it
  // separately with SetId.
  for (const auto& [name, s] : d.SchemaOf()) d.Set(name, value.attr(name));
}

}  // namespace ferrox
