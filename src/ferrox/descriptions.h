// The descriptions of a resource's attributes and blocks (what the docs and editors show), and
// the checks of the values whose form is certain. Most of each text is derived from the
// attribute's device key (its name with "-" for "_") and its kind: "Connection limit of the
// real server (device key `conn-limit`), a whole number."; a short list per resource type
// says what the key alone cannot (what the identity, addresses, ports and references are) and
// which form a value has (a port number, an address, a mask), which also adds its check.
// Identity attributes say that changing them replaces the object; attributes without a device
// key say that they are never sent. Pure functions; thread-safe.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ferrox/forms.h"
#include "ferrox/mapping.h"
#include "sdk/Resource.h"
#include "sdk/Schema.h"

namespace ferrox {

// One entry of a type's list: the attribute at `path` ("port_list.port_number"; block paths
// without indices), what it is on the device ("" keeps the derived words) and its form.
struct AttributeText {
  std::string path;
  std::string text;
  forms::Form form = forms::Form::None;
};

struct TypeTexts {
  std::string object;  // "virtual server": the resource's object on the device
  // The noun for one entry of each block, by block path ("port_list" -> "virtual port");
  // a block not listed is named after its key ("alternate-server" -> "alternate server").
  std::vector<std::pair<std::string, std::string>> blocks;
  std::vector<AttributeText> attributes;
};

// "conn-limit" -> "connection limit": the words of a device key, abbreviations spelled out.
std::string wordsOf(const std::string& key);

// Fills the description of every attribute and block of `schema` at every depth, and the check
// of each attribute with a form. `replacing` names the top-level attributes whose change
// replaces the object; `keyless` the paths of the attributes that have no device key.
void describeSchema(sdk::SchemaMap& schema, const TypeTexts& texts,
                    const std::vector<std::string>& replacing,
                    const std::vector<std::string>& keyless);

// describeSchema for a resource type: its schema, with its replacing attributes and the
// attributes that the type's mapping exceptions give no device key (their paths relative to
// the block `under`, "" for the resource itself).
sdk::Resource described(sdk::Resource resource, const TypeTexts& texts,
                        const mapping::ExceptionTable& exceptions, const std::string& under = "");

// How many attributes and blocks of `schema`, at every depth, have a description, and how
// many there are.
std::pair<int, int> describedCount(const sdk::SchemaMap& schema);

}  // namespace ferrox
