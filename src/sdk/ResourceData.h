// ResourceData: what one operation reads and writes of its resource (or of the provider's
// settings): attributes by path with zero values for what is unset, and the identity.
//
// Paths: "name"; "block.#" (element count); "block.N.attr"; "block.N" (the whole element as an
// object holding every key of its element schema, unset ones as zero values, nested blocks as
// lists of such objects); the forms compose ("ethernet_list.0.ip.0.address_list.0.ipv4_address").
// A path past the end of a list yields the zero value of the attribute's type.
//
// A path the schema does not define (or that goes on past a plain attribute) yields a null
// Dynamic value; "id", when the schema does not define it, reads the identity.
//
// Identity: the identity last set in this operation (even ""), else the prior state's
// identity, else its "id" attribute; "" without a prior state. SetId writes the identity and
// the "id" attribute of the new state (the SDK builds that state from the identity).
//
// Set writes one top-level attribute of the new state (Get reads it back). The value must fit
// the attribute: a string, a whole number, a bool, or for a block a list of element objects
// (keys the element schema lacks are refused; missing keys become null, missing nested blocks
// empty lists); a null value clears the attribute (an empty list for a block); unknown values
// are refused. A value that does not fit is not kept: the operation ends with an internal-error
// diagnostic naming it. How each operation uses the set values:
//   read, import, data-source read -> the new state carries them;
//   create, update -> only where the planned value was unknown; a planned known value always
//                     wins (an apply must return its plan), so other sets are ignored, and the
//                     next refresh shows what the remote system holds.
// Not thread-safe: one operation uses it on one thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/Schema.h"
#include "sdk/Value.h"

namespace sdk {

class ResourceData {
 public:
  // `values`: the object the operation reads (planned state for create and update, the prior
  // state for read and delete, the configuration for the provider's settings);
  // `prior`: the prior state, or a null value when there is none.
  ResourceData(std::shared_ptr<const SchemaMap> schema, Value values, Value prior);
  // The same for data with no prior state (a create, the provider's settings, a test).
  ResourceData(const SchemaMap& schema, Value values);

  // The value at `path`, zero-filled (a setting with an environment default that is null reads
  // the variable's value). A path the schema does not define yields a null Dynamic value.
  Value Get(std::string_view path) const;
  std::string GetString(std::string_view path) const;  // "" unless the value is a string
  int64_t GetInt(std::string_view path) const;         // 0 unless the value is a whole number

  std::string Id() const;
  void SetId(std::string id);
  bool IdWasSet() const { return newId_.has_value(); }

  void Set(std::string_view attribute, Value value);
  // The values Set kept, by attribute, already in the attribute's type.
  const std::map<std::string, Value, std::less<>>& SetValues() const { return set_; }
  // One text per Set that did not fit ("port: a number is required, got string").
  const std::vector<std::string>& SetProblems() const { return setProblems_; }

  const Value& Values() const { return values_; }
  const Value& Prior() const { return prior_; }
  const SchemaMap& SchemaOf() const { return *schema_; }

 private:
  std::shared_ptr<const SchemaMap> schema_;
  Value values_;
  Value prior_;
  std::optional<std::string> newId_;
  std::map<std::string, Value, std::less<>> set_;
  std::vector<std::string> setProblems_;
};

// `base` (an object of the schema's type) with every value Set in `d` put in.
Value WithSetValues(const Value& base, const ResourceData& d);

}  // namespace sdk
