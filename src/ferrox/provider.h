// The provider definition: three settings with environment defaults and refresh_from_device,
// the configure callback, the five resource types and four data sources; and the name-matching
// mapper shared by the resource types.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "client/wire.h"
#include "sdk/Provider.h"
#include "sdk/Value.h"
#include "util/customlogger.h"

namespace ferrox {

sdk::Provider Provider();

// Logs in to the device with the settings and yields the client value `Ferrox`.
sdk::ConfigureResult providerConfigure(const sdk::ResourceData& d);

// A known value of the resource data as JSON for the wire rules: strings, whole numbers,
// lists and objects (null stays null).
nlohmann::json toWireJson(const sdk::Value& v);

// The name-matching mapper: fills `record` from one whole nested-block element. A key fills
// the field whose JSON key has the same words joined by "-" (alternate_server_port fills
// "alternate-server-port"); a key without such a field, or with a value that does not fit the
// field, costs one warning line on the standard-error log and is skipped.
template <client::wire::Record R>
void mapEntity(const sdk::Value& element, R& record) {
  for (const auto& [key, value] : element.attributes()) {
    std::string wireKey = key;
    for (char& c : wireKey) {
      if (c == '_') c = '-';
    }
    std::optional<client::Error> err;
    if (!client::wire::assignByKey(record, wireKey, toWireJson(value), err) || err) {
      util::StderrLog().Printf("[WARN] You probably weren't expecting %s to be an invalid field",
                               key);
    }
  }
}

}  // namespace ferrox
