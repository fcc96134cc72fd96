/*
 * Derives value types from schemas and reads defaults from the environment. TypeOf and ImpliedType
 * call each other to follow nested blocks, and ResourceType adds the implicit "id" at the top
 * level only. The environment is read anew on each call, so a result holds for that moment.
 */
#include "sdk/Schema.h"

#include <cstdlib>

namespace sdk {

std::optional<std::string> EnvDefaultValue(const Schema& s) {
  if (s.envDefault.empty()) return std::nullopt;
  const char* v = std::getenv(s.envDefault.c_str());
  if (v == nullptr || *v == '\0') return std::nullopt;  // set to "" counts as unset
  return std::string(v);
}

// `error` is left untouched when the variable is unset or empty, so a caller can tell "no default"
// from "a default that does not convert".
std::optional<Value> EnvDefaultAsValue(const Schema& s, std::string* error) {
  std::optional<std::string> text = EnvDefaultValue(s);
  if (!text) return std::nullopt;
  switch (s.kind) {
    case Schema::Kind::String:
      return Value::String(*text);
    case Schema::Kind::Int: {
      std::optional<Number> n = Number::parse(*text);
      if (n) return Value::NumberVal(*n);
      if (error) *error = "a number is required, got \"" + *text + "\"";
      return std::nullopt;
    }
    case Schema::Kind::Bool:
      // The match is exact: "True" or "yes" is an error, not a bool.
      if (*text == "true" || *text == "1") return Value::Bool(true);
      if (*text == "false" || *text == "0") return Value::Bool(false);
      if (error) *error = "a bool is required, got \"" + *text + "\"";
      return std::nullopt;
    case Schema::Kind::List:
      break;
  }
  if (error) *error = "a list cannot take its default from an environment variable";
  return std::nullopt;
}

Type TypeOf(const Schema& s) {
  switch (s.kind) {
    case Schema::Kind::String:
      return Type::String();
    case Schema::Kind::Int:
      return Type::Number();
    case Schema::Kind::Bool:
      return Type::Bool();
    case Schema::Kind::List:
      return Type::List(s.elem ? ImpliedType(*s.elem) : Type::Object({}));
  }
  return Type::Dynamic();
}

Type ImpliedType(const SchemaMap& schema) {
  Type::Attributes attrs;
  for (const auto& [name, s] : schema) attrs.emplace(name, TypeOf(s));
  return Type::Object(std::move(attrs));
}

bool HasImplicitId(const SchemaMap& schema) { return schema.find("id") == schema.end(); }

Type ResourceType(const SchemaMap& schema) {
  Type::Attributes attrs;
  for (const auto& [name, s] : schema) attrs.emplace(name, TypeOf(s));
  // Only a schema without its own "id" gets one, so a declared "id" keeps its declared type.
  if (HasImplicitId(schema)) attrs.emplace("id", Type::String());
  return Type::Object(std::move(attrs));
}

}  // namespace sdk
