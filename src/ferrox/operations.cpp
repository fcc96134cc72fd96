#include "ferrox/operations.h"

#include <algorithm>
#include <cctype>

#include "util/customlogger.h"
#include "util/devicetext.h"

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

namespace {

// The first error's detail of `diags`.
std::string firstError(const sdk::Diagnostics& diags) {
  for (const auto& item : diags.items()) {
    if (item.severity == sdk::Diagnostic::Severity::Error) return item.detail;
  }
  return "";
}

// A create whose reply was lost: the device is asked (the read-back) whether it holds the
// object. It does: recorded, with a warning. It does not: nothing is recorded. It cannot be
// asked: nothing is recorded, and the error says the object may exist and what to do.
sdk::Diagnostics settleCreate(sdk::ResourceData& d, const client::Outcome& sent,
                              const std::string& object, const std::string& summary,
                              const std::function<sdk::Diagnostics()>& readBack,
                              const std::string& importAdvice) {
  util::GetLoggerInstance().Println("[INFO] The reply to the create of " + object +
                                    " was lost: asking the device whether it holds it");
  sdk::Diagnostics read = readBack();
  if (!read.hasError() && !d.Id().empty()) {
    read.warning("The device created " + object + ", but its reply was lost",
                 sent.describe() + " The device holds " + object +
                     ", so it is recorded as created; the next refresh reads it again.");
    return read;
  }
  d.SetId("");
  if (!read.hasError()) {
    return sdk::Error(summary, sent.describe() + " The device does not hold " + object +
                                   ": nothing was created, and the next apply creates it.");
  }
  return sdk::Error(summary, sent.describe() + " Asking the device whether it holds " + object +
                                 " failed too (" + firstError(read) + "), so it may hold " +
                                 object +
                                 " now: look on the device before the next apply (which would "
                                 "otherwise fail because the object exists)." +
                                 (importAdvice.empty() ? std::string() : importAdvice));
}

// A create or update the device accepted whose read-back failed for a reason other than 404
// (no reply, an error status, a body that did not decode): the device holds the object with
// the settings sent, so they are recorded: a create untainted (a taint would replace a healthy
// object, and a replacement created before the old one is destroyed would collide with its
// name), an update with its new settings (the prior ones would show a change the device already
// made). The read's errors become one warning that names the failure; its other diagnostics
// stay.
sdk::Diagnostics readBackFailed(Write write, const sdk::Diagnostics& read,
                                const std::string& object) {
  sdk::Diagnostics out;
  for (const auto& item : read.items()) {
    if (item.severity != sdk::Diagnostic::Severity::Error) out.add(item);
  }
  if (write == Write::Create) {
    out.warning("The device created " + object + ", but reading it back failed",
                firstError(read) + " The device accepted the create, so " + object +
                    " is recorded as created with the configured settings; the next refresh "
                    "reads it again.");
  } else {
    out.warning("The device updated " + object + ", but reading it back failed",
                firstError(read) + " The device accepted the update, so " + object +
                    " is recorded with the configured settings; the next refresh reads it "
                    "again.");
  }
  return out;
}

}  // namespace

sdk::Diagnostics finishWrite(Write write, sdk::ResourceData& d, const client::Outcome& sent,
                             const std::string& object,
                             const std::function<sdk::Diagnostics()>& readBack,
                             const std::string& importAdvice) {
  const std::string summary =
      std::string(write == Write::Create ? "Unable to create " : "Unable to update ") + object;
  if (sent.unknown() && write == Write::Create) {
    return settleCreate(d, sent, object, summary, readBack, importAdvice);
  }
  if (sent.unknown()) {
    // A change sent again does no harm: the prior state stays and the next apply resends it.
    return sdk::Error(summary, sent.describe() +
                                   " The state keeps the prior settings; the next apply sends "
                                   "the change again.");
  }
  if (!sent.accepted()) {
    if (write == Write::Create) d.SetId("");
    const bool exists = write == Write::Create && alreadyExists(sent);
    return sdk::Error(summary, sent.describe() + (exists ? importAdvice : ""));
  }
  const std::string id = d.Id();
  sdk::Diagnostics diags = readBack();
  if (!diags.hasError() && d.Id().empty()) {
    d.SetId(id);
    diags.error(summary,
                "The device accepted the request but did not find the object when it was read "
                "back.");
    return diags;
  }
  if (diags.hasError() && !d.Id().empty()) return readBackFailed(write, diags, object);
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

bool alreadyExists(const client::Outcome& refused) {
  static const std::string kExists = "already exists";
  if (refused.kind != client::Outcome::Kind::DeviceError) return false;
  auto it =
      std::search(refused.message.begin(), refused.message.end(), kExists.begin(), kExists.end(),
                  [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return it != refused.message.end();
}

bool isGone(const client::Outcome& deleted) { return deleted.accepted() || deleted.notFound(); }

sdk::Diagnostics finishDelete(sdk::ResourceData& d, const client::Outcome& deleted,
                              const std::string& object) {
  if (!isGone(deleted)) return sdk::Error("Unable to delete " + object, deleted.describe());
  d.SetId("");
  if (!deleted.lostReply.empty()) {
    return sdk::Warning(
        "The device deleted " + object + ", but its reply was lost",
        "The request was sent, but its reply was lost: " + util::deviceText(deleted.lostReply) +
            ". The device no longer holds " + object + ".");
  }
  return {};
}

std::string failureText(const client::Outcome& outcome) {
  if (outcome.kind == client::Outcome::Kind::ExchangeFailed) return outcome.message;
  return outcome.describe();
}

}  // namespace ferrox
