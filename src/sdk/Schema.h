// Attribute schemas in the shape provider authors know: a map of named attributes, each a
// string, an integer or a list of a nested block, optional or required, with a description,
// an environment-variable default and item limits.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sdk/Value.h"

namespace sdk {

struct Schema;
// Attributes by name (ordered by name, as Terraform sees them).
using SchemaMap = std::map<std::string, Schema>;

struct Schema {
  enum class Kind { String, Int, Bool, List };
  Kind kind = Kind::String;
  bool required = false;
  bool optional = true;
  bool computed = false;
  bool sensitive = false;
  std::string description;
  // The name of the environment variable whose value (when set and not empty) is the default.
  std::string envDefault;
  int minItems = 0;                       // lists
  int maxItems = 0;                       // lists; 0 = no limit
  std::shared_ptr<const SchemaMap> elem;  // the element schema of a list of blocks
  // The form a known, non-null value must have, checked at validation: "" when the value is
  // fine, else what is wrong and which form is allowed (the diagnostic's detail, after the
  // attribute's path). None: any value of the kind.
  std::function<std::string(const Value&)> check;

  // Builders: sdk::String().Required().Description("...").EnvDefault("X").
  Schema& Required() {
    required = true;
    optional = false;
    return *this;
  }
  Schema& Optional() {
    optional = true;
    required = false;
    return *this;
  }
  Schema& Description(std::string d) {
    description = std::move(d);
    return *this;
  }
  Schema& EnvDefault(std::string var) {
    envDefault = std::move(var);
    return *this;
  }
  Schema& MinItems(int n) {
    minItems = n;
    return *this;
  }
  Schema& MaxItems(int n) {
    maxItems = n;
    return *this;
  }
  Schema& Sensitive() {
    sensitive = true;
    return *this;
  }
  Schema& Computed() {
    computed = true;
    return *this;
  }
  Schema& Check(std::function<std::string(const Value&)> f) {
    check = std::move(f);
    return *this;
  }
};

inline Schema String() { return Schema{.kind = Schema::Kind::String}; }
inline Schema Int() { return Schema{.kind = Schema::Kind::Int}; }
inline Schema Bool() { return Schema{.kind = Schema::Kind::Bool}; }
inline Schema List(SchemaMap element) {
  Schema s{.kind = Schema::Kind::List};
  s.elem = std::make_shared<const SchemaMap>(std::move(element));
  return s;
}

// The value of an environment default: the variable's value when it is set and not empty.
std::optional<std::string> EnvDefaultValue(const Schema& s);

// The environment default converted to the attribute's type: nullopt when the variable is
// unset or empty, or (with `error` set) when its text does not convert.
std::optional<Value> EnvDefaultAsValue(const Schema& s, std::string* error = nullptr);

// The value type of one attribute: string, number, bool, or a list of the element's object.
Type TypeOf(const Schema& s);
// The object type of a block: one attribute per schema entry.
Type ImpliedType(const SchemaMap& schema);
// The object type of a resource: ImpliedType plus the implicit string "id" (unless the schema
// defines "id" itself).
Type ResourceType(const SchemaMap& schema);
// True when the schema gets the implicit "id" attribute as a resource.
bool HasImplicitId(const SchemaMap& schema);

}  // namespace sdk
