// Objects that already exist on the device, shared by the resource types: reading one object
// into attribute values (a Lookup), and with it import, the data sources, the refresh step of
// Read, and the advice of a create that the device refused because the object exists.
//
// Each type describes its objects once (an ObjectType: its Terraform type name, how its import
// ID reads, and how one object is fetched); the functions below do the rest the same way for
// every type. Stateless; thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/Endpoint.h"
#include "ferrox/ferrox.h"
#include "ferrox/mapping.h"
#include "sdk/DataSource.h"
#include "sdk/Diagnostics.h"
#include "sdk/Resource.h"

namespace ferrox {

// One object fetched from the device: the outcome of the GET and, when it found the object (a
// 2xx whose body decoded), the document as attribute values of the schema (null where the
// document lacks a key; mapping::attributesOf).
struct Lookup {
  client::Outcome outcome;
  bool decoded = false;                  // the body decoded as the document
  std::optional<sdk::Value> attributes;  // present when the GET found the object
};

struct ObjectType {
  std::string type;       // "ferrox_service_group"
  std::string idExample;  // the expected form of an import ID, for its error: "\"app-pool\""
  // The identity of the object that an import ID names, or nullopt when the ID is malformed.
  std::function<std::optional<std::string>(const std::string& importId)> identityOf;
  // How the object of an identity is described in an error: "named \"web-1\"".
  std::function<std::string(const std::string& identity)> describe;
  // Fetches the object of an identity, mapped by `schema` (the resource's or the data
  // source's: they have the same attribute names and blocks).
  std::function<Lookup(const Ferrox& c, const std::string& identity, const sdk::SchemaMap& schema)>
      fetch;
  // Attributes that are also the identity: an import fills them from the ID where the document
  // lacks them (the name, or a route's destination and mask), so the object keeps its identity.
  std::function<std::vector<std::pair<std::string, std::string>>(const std::string& identity)>
      identityAttributes;
};

// The Lookup of a fetch of the document `Doc` whose record `R` sits under `wrapper`. The
// attributes are mapped from the parsed document alone: the decoded record is dropped first, so
// that it is never held beside the attribute values, and the document right after them. A Read
// passes the recorded values it refreshes from the lookup as `recorded`: entries of blocks the
// refresh keeps as recorded are then shared with them (mapping::attributesOf).
template <client::wire::Record R, client::wire::Record Doc>
Lookup lookupOf(client::Fetched<Doc> got, std::string_view wrapper, const sdk::SchemaMap& schema,
                const sdk::Value* recorded = nullptr) {
  Lookup found{.outcome = std::move(got.outcome), .decoded = got.record.has_value()};
  got.record.reset();
  if (found.decoded && found.outcome.kind == client::Outcome::Kind::Success) {
    found.attributes = mapping::documentAttributes<R>(got.document, wrapper, schema, recorded);
  }
  got.document = nlohmann::json();
  return found;
}

// The ObjectType of a type whose objects are named by their "name" ("web-1"): the ID is the
// name, and `object` ("server") names the kind in the expected form.
ObjectType namedObjectType(
    std::string type, const std::string& object,
    std::function<Lookup(const Ferrox&, const std::string&, const sdk::SchemaMap&)> fetch);

// The resource's importState: the ID read by the type, the object fetched, every attribute the
// document carries set (a block it lacks empty), the identity set. A malformed ID, an object the
// device does not have and any failure of the GET are errors, and nothing is imported.
sdk::Diagnostics importObject(const ObjectType& type, sdk::ResourceData& d, const sdk::Meta& meta);

// A data source that looks up one object of a resource type by `lookup` (top-level string
// attributes, required) and exposes every other attribute of the resource schema as computed:
// the identity is the lookup values joined by `separator`; every computed attribute is set from
// the document (a block it lacks empty); a missing object is an error, never an empty result.
sdk::DataSource dataSourceOf(const sdk::SchemaMap& resourceSchema, ObjectType type,
                             std::vector<std::string> lookup, std::string separator = "");

// Read's refresh step, after finishRead: when refresh_from_device is on and the fetch found the
// object, the recorded attributes refreshed from the device's document (ferrox/refresh.h).
void refreshFromDevice(sdk::ResourceData& d, const Ferrox& c, const Lookup& found);

// The part of a refused create's detail that says how to import the existing object.
std::string importAdvice(const std::string& type, const std::string& importId);

// `text` as an HCL string literal, quotes included.
std::string hclString(const std::string& text);
// `text` as one shell word: as it is when it holds only safe characters, else single-quoted.
std::string shellWord(const std::string& text);

}  // namespace ferrox
