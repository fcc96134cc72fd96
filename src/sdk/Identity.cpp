// Identity functions that tell a resource's planned "id" from its configuration.
#include "sdk/Resource.h"

namespace sdk {
namespace {

// The text of one attribute for an identity; nullopt while it is unknown.
std::optional<std::string> identityPart(const Value& config, const std::string& attribute) {
  // Unknown and null stay apart: nullopt means the text cannot be told yet, while an empty string
  // means there is none.
  if (!config.isKnown()) return std::nullopt;
  if (config.isNull() || config.type().kind() != Type::Kind::Object) return std::string();
  const Value& v = config.attr(attribute);
  if (!v.isKnown()) return std::nullopt;
  if (v.isNull()) return std::string();
  switch (v.type().kind()) {
    case Type::Kind::String:
      return v.asString();
    case Type::Kind::Number:
      return v.asNumber().text();
    case Type::Kind::Bool:
      return std::string(v.asBool() ? "true" : "false");
    // A collection or object has no text here and counts as empty, like null.
    default:
      return std::string();
  }
}

}  // namespace

// The returned function owns the attribute name, so it can outlive this call.
IdentityFunc IdentityFrom(std::string attribute) {
  return [attribute = std::move(attribute)](const Value& config) {
    return identityPart(config, attribute);
  };
}

IdentityFunc IdentityJoin(std::vector<std::string> attributes, std::string separator) {
  return [attributes = std::move(attributes),
          separator = std::move(separator)](const Value& config) -> std::optional<std::string> {
    std::string out;
    for (size_t i = 0; i < attributes.size(); ++i) {
      std::optional<std::string> part = identityPart(config, attributes[i]);
      // One unknown part makes the whole identity unknown, not a partial text.
      if (!part) return std::nullopt;
      // Tests the index, not out, so empty parts keep their separators: "a", null, "b" joined by
      // "/" give "a//b".
      if (i > 0) out += separator;
      out += *part;
    }
    return out;
  };
}

}  // namespace sdk
