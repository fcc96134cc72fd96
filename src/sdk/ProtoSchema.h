// The protocol's schema form (what GetSchema answers), and the conversion of a provider's
// schema maps into it: attributes and blocks sorted by name, the implicit "id" of resources,
// LIST blocks with their min/max items, and required settings with an environment default
// declared optional while the variable is set and not empty.
// Plain values; the conversion reads the environment and may run on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/Schema.h"

namespace sdk {

struct SchemaBlock;
struct SchemaAttribute {
  std::string name;
  std::string typeJson;  // "string", "number", ...
  std::string description;
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool sensitive = false;
};
struct NestedBlock {
  enum class Nesting { Invalid = 0, Single = 1, List = 2, Set = 3, Map = 4, Group = 5 };
  std::string typeName;
  std::shared_ptr<const SchemaBlock> block;
  Nesting nesting = Nesting::List;
  int64_t minItems = 0;
  int64_t maxItems = 0;
};
struct SchemaBlock {
  int64_t version = 0;
  std::vector<SchemaAttribute> attributes;  // sorted by name
  std::vector<NestedBlock> blockTypes;      // sorted by name
  std::string description;
};
struct ProtoSchema {
  int64_t version = 0;
  SchemaBlock block;
};

enum class SchemaFor { Provider, Resource };

// The protocol form of a schema map (a resource gets the implicit "id").
ProtoSchema toProtoSchema(const SchemaMap& schema, SchemaFor what, int64_t version = 0);

}  // namespace sdk
