// Fuzz target: a DynamicValue from Terraform (msgpack, or JSON) decoded against the type of
// each resource and of the provider settings, then validated and planned as the SDK does.
// The first byte chooses the schema (its value modulo the number of resource types plus one;
// the last is the provider settings) and, by its high bit, JSON instead of msgpack; the rest
// is the value.
// Properties: decoding never crashes nor throws; a decoded value is of the schema's type, its
// msgpack decodes back to the same value, and its JSON (when it can be written) decodes back
// to a value with the same msgpack; validation and planning of it neither crash nor throw.
#include <string>

#include "fuzz_check.h"
#include "provider_schemas.h"
#include "sdk/Codec.h"

namespace {

void checkRoundTrips(const sdk::Type& type, const sdk::Value& v) {
  FUZZ_CHECK(v.type() == type || v.isNull());
  std::string packed = sdk::encodeMsgpack(v);
  sdk::DecodeError err;
  std::optional<sdk::Value> back = sdk::decodeMsgpack(type, packed, &err);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == v);
  if (std::optional<std::string> json = sdk::encodeJson(v)) {
    std::optional<sdk::Value> fromJson = sdk::decodeJson(type, *json, &err);
    FUZZ_CHECK(fromJson.has_value());
    if (sdk::encodeMsgpack(*fromJson) != packed) {
      std::fprintf(stderr, "decoded: %s\nJSON: %s\nfrom JSON: %s\n", v.debugString().c_str(),
                   json->c_str(), fromJson->debugString().c_str());
      FUZZ_CHECK(sdk::encodeMsgpack(*fromJson) == packed);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fuzzcheck::ProviderSchemas& s = fuzzcheck::providerSchemas();
  size_t choice = (data[0] & 0x7F) % (s.resources.size() + 1);
  bool json = data[0] & 0x80;
  sdk::DynamicValue dv;
  (json ? dv.json : dv.msgpack) = std::string(fuzzcheck::bytes(data + 1, size - 1));
  const sdk::ResourceEntry* r = choice < s.resources.size() ? &s.resources[choice] : nullptr;
  const sdk::Type& type = r ? r->type : s.settings;

  sdk::DecodeError err;
  std::optional<sdk::Value> v = sdk::decodeDynamic(type, dv, &err);
  if (!v) {
    (void)err.describe();
    return 0;
  }
  checkRoundTrips(type, *v);
  if (!r) {
    (void)sdk::validateBlock(s.provider.schema, *v);
    return 0;
  }
  (void)sdk::validateBlock(*r->schema, *v);
  if (r->def->validate) (void)r->def->validate(*v);
  (void)sdk::planChange(*r, sdk::Value::Null(type), *v, "");
  (void)sdk::planChange(*r, *v, *v, "");
  return 0;
}
