/*
 * Brings objects that exist on the device into Terraform values, for import, data sources and
 * refresh, and words the advice to import one. Import and data source reads take the same path: an
 * identity is formed, type.fetch looks it up, asState shapes the attributes, and the ID is set
 * last. A lookup without attributes becomes an error through lookupFailed before anything is
 * written to the ResourceData.
 */
#include "ferrox/adoption.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "ferrox/refresh.h"

namespace ferrox {
namespace {

// The error of a lookup that did not find the object; `action` is "import" or "read".
sdk::Diagnostics lookupFailed(const ObjectType& type, const std::string& identity,
                              const client::Outcome& outcome, const std::string& action) {
  const std::string what = type.type + " " + type.describe(identity);
  if (outcome.notFound()) {
    return sdk::Error(action == "import" ? "Cannot import " + type.type + ": no such object"
                                         : type.type + " not found",
                      "There is no " + what + " on the device" +
                          (action == "import" ? "; nothing was imported." : "."));
  }
  return sdk::Error("Unable to " + action + " " + what, outcome.describe());
}

}  // namespace

sdk::Diagnostics importObject(const ObjectType& type, sdk::ResourceData& d, const sdk::Meta& meta) {
  const std::string importId = d.Id();
  std::optional<std::string> identity = type.identityOf(importId);
  if (!identity) {
    return sdk::Error("Malformed import ID for " + type.type,
                      "The import ID \"" + importId + "\" is not of the form " + type.type +
                          " expects: " + type.idExample + ".");
  }
  const Ferrox& c = clientOf(meta);
  Lookup found = type.fetch(c, *identity, d.SchemaOf());
  if (!found.attributes) return lookupFailed(type, *identity, found.outcome, "import");
  sdk::Value state = asState(*found.attributes, d.SchemaOf());
  // The ID fills an identity attribute just where the fetched state has null; a value the device
  // did send wins over the one in the ID.
  if (type.identityAttributes) {
    for (const auto& [name, value] : type.identityAttributes(*identity)) {
      if (state.attr(name).isNull()) state = state.withAttr(name, sdk::Value::String(value));
    }
  }
  setAttributes(d, state);
  // The ID stored is what identityOf returned, which need not be spelled like the import ID the
  // user typed.
  d.SetId(*identity);
  return {};
}

sdk::DataSource dataSourceOf(const sdk::SchemaMap& resourceSchema, ObjectType type,
                             std::vector<std::string> lookup, std::string separator) {
  sdk::DataSource out;
  out.schema = sdk::DataSourceSchema(resourceSchema, lookup);
  // The reader outlives this call, so it owns its type and holds copies of `lookup` and
  // `separator`.
  out.read = [type = std::move(type), lookup, separator](sdk::ResourceData& d,
                                                         const sdk::Meta& meta) {
    std::string identity;
    for (size_t i = 0; i < lookup.size(); ++i) {
      const std::string value = d.GetString(lookup[i]);
      if (value.empty()) {
        return sdk::Error("Missing " + lookup[i],
                          "The argument \"" + lookup[i] +
                              "\" names the object to look up on the "
                              "device and must be set to a non-empty value.",
                          sdk::pathOf(lookup[i]));
      }
      identity += (i ? separator : "") + value;
    }
    const Ferrox& c = clientOf(meta);
    // With no host there is no device to ask, so the read ends without an error and leaves the ID
    // and the computed attributes untouched.
    if (c.Host.empty()) return sdk::Diagnostics{};
    Lookup found = type.fetch(c, identity, d.SchemaOf());
    if (!found.attributes) return lookupFailed(type, identity, found.outcome, "read");
    sdk::Value state = asState(*found.attributes, d.SchemaOf());
    for (const auto& [name, schema] : d.SchemaOf()) {
      // The lookup attributes keep their configured values, which the answer must match.
      if (std::find(lookup.begin(), lookup.end(), name) != lookup.end()) continue;
      d.Set(name, state.attr(name));
    }
    d.SetId(identity);
    return sdk::Diagnostics{};
  };
  return out;
}

// `object` serves the error text alone: "server" gives "the server's name, for example "web-1"".
// Identity and name are the same string here, so identityOf refuses nothing but an empty ID, and
// an import can restore a missing "name" from it.
ObjectType namedObjectType(
    std::string type, const std::string& object,
    std::function<Lookup(const Ferrox&, const std::string&, const sdk::SchemaMap&)> fetch) {
  return ObjectType{
      .type = std::move(type),
      .idExample = "the " + object + "'s name, for example \"web-1\"",
      .identityOf = [](const std::string& id) -> std::optional<std::string> {
        if (id.empty()) return std::nullopt;
        return id;
      },
      .describe = [](const std::string& name) { return "named \"" + name + "\""; },
      .fetch = std::move(fetch),
      .identityAttributes =
          [](const std::string& name) {
            return std::vector<std::pair<std::string, std::string>>{{"name", name}};
          },
  };
}

void refreshFromDevice(sdk::ResourceData& d, const Ferrox& c, const Lookup& found) {
  // Recorded values stay as they are unless the option is on, attributes are present and the
  // outcome is Success, so a failed read cannot blank them.
  if (!c.RefreshFromDevice || !found.attributes ||
      found.outcome.kind != client::Outcome::Kind::Success) {
    return;
  }
  setAttributes(d, refreshed(d.Values(), *found.attributes, d.SchemaOf()));
}

// The ID appears twice and is quoted differently each time, as a shell word in the command and as
// an HCL literal in the import block. The leading blank line sets the advice off from the error
// detail it follows.
std::string importAdvice(const std::string& type, const std::string& importId) {
  return "\n\nWhen the object exists on the device, import it to manage it with Terraform "
         "instead of creating it:\n  terraform import ADDRESS " +
         shellWord(importId) + "\nwhere ADDRESS is this resource's address (" + type +
         ".NAME, as Terraform names it with this error), or add an import block:\n  import {\n"
         "    to = ADDRESS\n    id = " +
         hclString(importId) + "\n  }";
}

std::string hclString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      // A quoted HCL string cannot run over a line end, so a newline is written as an escape.
      out += "\\n";
    } else if ((ch == '$' || ch == '%') && i + 1 < text.size() && text[i + 1] == '{') {
      // The brace itself is copied on the next pass: "${x}" becomes "$${x}", while "$5" or a final
      // "$" stays single.
      out += ch;
      out += ch;  // "${" and "%{" start templates; doubled they stand for themselves
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string shellWord(const std::string& text) {
  // An empty text must be quoted too, or the shell would see no argument at all. The cast to
  // unsigned char is needed because isalnum is undefined for negative values.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
    unsigned char u = static_cast<unsigned char>(ch);
    return std::isalnum(u) || std::string_view("._-+/,:=@%").find(ch) != std::string_view::npos;
  });
  if (plain) return text;
  std::string out = "'";
  for (char ch : text) {
    if (ch == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += ch;
    }
  }
  return out + "'";
}

}  // namespace ferrox
