#include "ferrox/operations.h"

namespace ferrox {

sdk::Diagnostics missingAttribute(const std::string& attribute, const std::string& object) {
  return sdk::Error("Missing " + object + " " + attribute,
                    "The argument \"" + attribute + "\" identifies the " + object +
                        " on the device and must be set to a non-empty value; nothing is sent "
                        "without it.",
                    sdk::pathOf(attribute));
}

sdk::ValidateFunc requireAttributes(std::vector<std::string> attributes, std::string object) {
  return
      [attributes = std::move(attributes), object = std::move(object)](const sdk::Value& config) {
        sdk::Diagnostics diags;
        for (const auto& attribute : attributes) {
          const sdk::Value& v = config.attr(attribute);
          if (!v.isKnown()) continue;
          if (v.isNull() || v.asString().empty()) diags.add(missingAttribute(attribute, object));
        }
        return diags;
      };
}

sdk::Diagnostics finishWrite(Write write, sdk::ResourceData& d, const client::Outcome& sent,
                             const std::string& object,
                             const std::function<sdk::Diagnostics()>& readBack) {
  const std::string summary =
      std::string(write == Write::Create ? "Unable to create " : "Unable to update ") + object;
  if (!sent.accepted()) {
    if (write == Write::Create) d.SetId("");
    return sdk::Error(summary, sent.describe());
  }
  const std::string id = d.Id();
  sdk::Diagnostics diags = readBack();
  if (!diags.hasError() && d.Id().empty()) {
    d.SetId(id);
    diags.error(summary,
                "The device accepted the request but did not find the object when it was read "
                "back.");
  }
  return diags;
}

sdk::Diagnostics finishRead(sdk::ResourceData& d, const client::Outcome& fetched,
                            const std::string& object) {
  if (fetched.notFound()) {
    d.SetId("");
    return {};
  }
  if (fetched.kind == client::Outcome::Kind::Success) return {};
  return sdk::Error("Unable to read " + object, fetched.describe());
}

bool isGone(const client::Outcome& deleted) { return deleted.accepted() || deleted.notFound(); }

sdk::Diagnostics finishDelete(sdk::ResourceData& d, const client::Outcome& deleted,
                              const std::string& object) {
  if (!isGone(deleted)) return sdk::Error("Unable to delete " + object, deleted.describe());
  d.SetId("");
  return {};
}

std::string failureText(const client::Outcome& outcome) {
  if (outcome.kind == client::Outcome::Kind::ExchangeFailed) return outcome.message;
  return outcome.describe();
}

}  // namespace ferrox
