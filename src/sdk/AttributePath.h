// Attribute paths: where in a value a diagnostic or a decoding error points
// ("port_list", index 0, "port_number"), and their dotted text form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sdk {

// One step of an attribute path: an attribute name, or a list index / map key.
struct PathStep {
  enum class Kind { Attribute, Index, Key };
  Kind kind = Kind::Attribute;
  std::string name;   // Attribute, Key
  int64_t index = 0;  // Index
};
using AttributePath = std::vector<PathStep>;

// Parses "port_list.0.port_number" into Attribute, Index, Attribute steps.
AttributePath pathOf(const std::string& dotted);

// Dotted form of a path for messages: "port_list.0.port".
std::string pathText(const AttributePath& path);

}  // namespace sdk
