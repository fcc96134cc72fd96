// Fuzz target: stored state handed to UpgradeResourceState for each resource type, as the JSON
// of the state or as the flat keys of old state. The first byte chooses the resource type (its
// value modulo their number) and, by its high bit, the flat keys; the rest is the JSON text,
// or for flat keys one "key=value" a line.
// Properties: the upgrade never crashes nor throws; it answers either an error or a value that
// decodes under the resource's type.
#include <map>
#include <string>

#include "fuzz_check.h"
#include "provider_schemas.h"
#include "sdk/Codec.h"

namespace {

std::map<std::string, std::string> flatKeys(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      out[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& resources = fuzzcheck::providerSchemas().resources;
  const sdk::ResourceEntry& r = resources[(data[0] & 0x7F) % resources.size()];
  bool flat = data[0] & 0x80;
  std::string_view rest = fuzzcheck::bytes(data + 1, size - 1);

  sdk::UpgradeStateResponse out =
      flat ? sdk::upgradeState(r, "", flatKeys(rest)) : sdk::upgradeState(r, std::string(rest), {});
  if (!out.upgraded) return 0;
  FUZZ_CHECK(!out.diags.hasError());
  sdk::DecodeError err;
  std::optional<sdk::Value> v = sdk::decodeDynamic(r.type, *out.upgraded, &err);
  FUZZ_CHECK(v.has_value());
  return 0;
}
