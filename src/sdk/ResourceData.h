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
// Not thread-safe: one operation uses it on one thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

  const Value& Values() const { return values_; }
  const Value& Prior() const { return prior_; }
  const SchemaMap& SchemaOf() const { return *schema_; }

 private:
  std::shared_ptr<const SchemaMap> schema_;
  Value values_;
  Value prior_;
  std::optional<std::string> newId_;
};

}  // namespace sdk
