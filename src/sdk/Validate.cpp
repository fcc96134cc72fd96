// The SDK's own validation of a configuration, in the SDK v2 wording, at every depth.
#include "sdk/Validate.h"

#include "sdk/AttributePath.h"

namespace sdk {
namespace {

// Declared early because the two functions call each other: an object validates its attributes,
// and a list attribute validates its items as objects.
void validateValue(const Schema& s, const Value& v, AttributePath path, Diagnostics& diags);

void validateObject(const SchemaMap& schema, const Value& object, const AttributePath& path,
                    Diagnostics& diags) {
  if (!object.isKnown() || object.isNull() || object.type().kind() != Type::Kind::Object) return;
  // The walk follows the schema, not the object, so an attribute left null is still visited and
  // can be reported as missing.
  for (const auto& [name, s] : schema) {
    // Each attribute extends its own copy of the path, so siblings do not pile up on one another.
    AttributePath at = path;
    at.push_back({PathStep::Kind::Attribute, name, 0});
    validateValue(s, object.attr(name), std::move(at), diags);
  }
}

// The attribute's own form (Schema::check), for a value of the right kind.
void checkForm(const Schema& s, const Value& v, const std::string& flat, const AttributePath& path,
               Diagnostics& diags) {
  if (!s.check) return;
  // An empty answer means the value is accepted. Other text is joined after the attribute's path,
  // so it must read as the rest of a sentence.
  std::string why = s.check(v);
  if (!why.empty()) diags.error("Invalid value for " + flat, flat + " " + why, path);
}

// An unknown list does not count as empty, since its length is not decided yet.
bool isEmptyList(const Value& v) {
  return v.isNull() || (v.isKnown() && v.type().kind() == Type::Kind::List && v.elements().empty());
}

void validateValue(const Schema& s, const Value& v, AttributePath path, Diagnostics& diags) {
  if (!v.isKnown()) return;  // decided at apply time; checked again then
  std::string flat = pathText(path);
  // A required list must have at least one item, while other kinds need only be non-null, so an
  // empty string passes here.
  if (s.required && (s.kind == Schema::Kind::List ? isEmptyList(v) : v.isNull())) {
    diags.error("Missing required argument",
                "The argument \"" + flat + "\" is required, but no definition was found.", path);
    return;
  }
  // Must precede the next test: a null in a computed attribute is how a configuration leaves it to
  // be decided.
  if (v.isNull()) return;
  if (s.computed && !s.optional && !s.required) {
    diags.error("Value for unconfigurable attribute",
                "Can't configure a value for \"" + flat +
                    "\": its value will be decided automatically based on the result of "
                    "applying this configuration.",
                path);
    return;
  }
  switch (s.kind) {
    case Schema::Kind::Int:
      // Fractions are reported first: 1.5 gets this error, and a whole number too large for 64
      // bits gets the next. A number reaches the attribute's own check once it passes both.
      if (v.type().kind() == Type::Kind::Number && !v.asNumber().isWhole()) {
        diags.error("Attribute must be a whole number, got " + v.asNumber().text(), "", path);
      } else if (v.type().kind() == Type::Kind::Number && !v.asNumber().isInt64()) {
        // Nothing the device takes is that large; such a value is never sent as anything.
        diags.error("Whole number out of range",
                    flat + " is " + v.asNumber().text() +
                        ", outside the range of a whole number the device takes: from "
                        "-9223372036854775808 to 9223372036854775807.",
                    path);
      } else {
        checkForm(s, v, flat, path, diags);
      }
      return;
    case Schema::Kind::List: {
      if (v.type().kind() != Type::Kind::List || !s.elem) return;
      int64_t count = static_cast<int64_t>(v.elements().size());
      // A maxItems of 0 or less sets no limit. After a count error the items are still validated,
      // so their problems are reported too.
      if (s.maxItems > 0 && count > s.maxItems) {
        diags.error("Too many list items",
                    "Attribute " + flat + " supports " + std::to_string(s.maxItems) +
                        " item maximum, but config has " + std::to_string(count) + " declared.",
                    path);
      }
      // An empty list is exempt: with minItems 2, one item is an error but none is accepted,
      // unless the list is required, which was tested above.
      if (count > 0 && count < s.minItems) {
        diags.error("Not enough list items",
                    "Attribute " + flat + " requires " + std::to_string(s.minItems) +
                        " item minimum, but config has only " + std::to_string(count) +
                        " declared.",
                    path);
      }
      for (size_t i = 0; i < v.elements().size(); ++i) {
        AttributePath at = path;
        at.push_back({PathStep::Kind::Index, "", static_cast<int64_t>(i)});
        validateObject(*s.elem, v.elements()[i], at, diags);
      }
      return;
    }
    case Schema::Kind::String:
    case Schema::Kind::Bool:
      checkForm(s, v, flat, path, diags);
      return;
  }
}

}  // namespace

// Starts at the empty path, so reported paths are relative to this block. A null or unknown config
// gives no diagnostics.
Diagnostics validateBlock(const SchemaMap& schema, const Value& config) {
  Diagnostics diags;
  validateObject(schema, config, {}, diags);
  return diags;
}

}  // namespace sdk
