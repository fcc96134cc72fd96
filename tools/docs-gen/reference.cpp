/*
 * Turns a schema map into Markdown, with one bullet per attribute and an anchored section per
 * nested block. Both public functions list the top level through listAttributes, which also queues
 * the blocks it meets in pending. They then work through that queue, where each section can add
 * blocks of its own.
 */
#include "reference.h"

#include <vector>

namespace docsgen {
namespace {

std::string kindText(const sdk::Schema& s, bool readOnly) {
  switch (s.kind) {
    case sdk::Schema::Kind::String:
      return "String";
    case sdk::Schema::Kind::Int:
      return "Number";
    case sdk::Schema::Kind::Bool:
      return "Boolean";
    case sdk::Schema::Kind::List:
      return readOnly ? "List of Object" : "Block List";
  }
  return "String";
}

// "(String, Required)", "(Number, Optional)", "(Block List, Optional, Max: 1)".
// `required` also holds for an attribute the resource's own validation requires.
// A data source's results read "(String, Read-Only)".
std::string flags(const sdk::Schema& s, bool required, bool readOnly) {
  std::string out = kindText(s, readOnly);
  out += required ? ", Required" : (readOnly ? ", Read-Only" : ", Optional");
  if (s.kind == sdk::Schema::Kind::List) {
    // A bound of 0 is left out: minItems 1 with maxItems 0 gives only ", Min: 1".
    if (s.minItems > 0) out += ", Min: " + std::to_string(s.minItems);
    if (s.maxItems > 0) out += ", Max: " + std::to_string(s.maxItems);
  }
  if (s.sensitive) out += ", Sensitive";
  return out;
}

// A nested block still to be written. The schema pointer does not own its map, which must outlive
// the queue.
struct Section {
  std::string anchor;  // "nested--port_list--auth_cfg"
  std::string title;   // "port_list.auth_cfg"
  const sdk::SchemaMap* schema;
};

// Appends to out without descending into blocks. The prefix is the dotted path of the enclosing
// block, empty at the top level.
void listAttributes(std::string& out, const sdk::SchemaMap& schema, const std::string& prefix,
                    std::vector<Section>& pending, const std::set<std::string>& replacing,
                    bool readOnly = false, int only = 0) {
  for (const auto& [name, s] : schema) {
    // only: 0 every attribute, 1 the required ones, 2 the others.
    if ((only == 1 && !s.required) || (only == 2 && s.required)) continue;
    // The attributes an identity is made of are the ones each resource's validation requires.
    bool identity = prefix.empty() && replacing.count(name);
    // An identity attribute reads Required even when its schema does not say so. Required
    // attributes of a data source are inputs, so they keep the argument wording.
    out += "- `" + name + "` (" + flags(s, s.required || identity, readOnly && !s.required) + ")";
    const std::string replaces = "Changing it replaces the object.";
    if (!s.description.empty()) {
      out += " " + s.description;
      if (s.description.back() != '.') out += ".";
    }
    // Skipped when the description already holds this sentence, so it is not printed twice.
    if (identity && s.description.find(replaces) == std::string::npos) out += " " + replaces;
    if (!s.envDefault.empty()) {
      out += " Defaults to the environment variable `" + s.envDefault + "` when it is set.";
    }
    if (s.kind == sdk::Schema::Kind::List && s.elem) {
      std::string path = prefix.empty() ? name : prefix + "." + name;
      std::string anchor = "nested--" + path;
      // For auth_cfg inside port_list this gives nested--port_list-auth_cfg. The link and the
      // section's anchor share this string and must stay equal.
      for (char& c : anchor) {
        if (c == '.') c = '-';
      }
      out += " See [below for nested schema](#" + anchor + ").";
      pending.push_back({anchor, path, s.elem.get()});
    }
    out += "\n";
  }
}

}  // namespace

std::string dataSourceReference(const sdk::SchemaMap& schema) {
  std::string out = "## Argument Reference\n\n";
  std::vector<Section> pending;
  listAttributes(out, schema, "", pending, {}, true, 1);
  out += "\n## Attributes Reference\n\n- `id` (String) The identity of the object found.\n";
  listAttributes(out, schema, "", pending, {}, true, 2);
  for (size_t i = 0; i < pending.size(); ++i) {
    // A copy, because the insert below may reallocate pending and invalidate a reference.
    Section sec = pending[i];
    out += "\n<a id=\"" + sec.anchor + "\"></a>\n### Nested schema for `" + sec.title + "`\n\n";
    std::vector<Section> inner;
    sdk::SchemaMap readOnly = *sec.schema;
    // In flags, Required wins over Read-Only, so it is cleared here for nested results. Working on
    // a copy leaves the caller's schema unchanged.
    for (auto& [name, s] : readOnly) s.required = false;
    listAttributes(out, readOnly, sec.title, inner, {}, true);
    // Inner blocks go right after their parent: with a and b queued, a block x inside a gives a,
    // a.x, b.
    pending.insert(pending.begin() + static_cast<long>(i) + 1, inner.begin(), inner.end());
  }
  return out;
}

std::string argumentReference(const sdk::SchemaMap& schema, bool isResource,
                              const std::set<std::string>& replacing) {
  std::string out = "## Argument Reference\n\n";
  std::vector<Section> pending;
  listAttributes(out, schema, "", pending, replacing);
  if (isResource) {
    out +=
        "\n## Attributes Reference\n\n- `id` (String) The identity under which the object is "
        "recorded.\n";
  }
  // The size is read again on each pass because the body inserts sections; the loop ends once no
  // queued block is left.
  for (size_t i = 0; i < pending.size(); ++i) {
    Section sec = pending[i];
    out += "\n<a id=\"" + sec.anchor + "\"></a>\n### Nested schema for `" + sec.title + "`\n\n";
    std::vector<Section> inner;
    listAttributes(out, *sec.schema, sec.title, inner, {});
    pending.insert(pending.begin() + static_cast<long>(i) + 1, inner.begin(), inner.end());
  }
  return out;
}

}  // namespace docsgen
