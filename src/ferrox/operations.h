// The decisions every resource operation shares: rejecting a
// configuration without its identity attributes, and turning the device's answer (an
// endpoint's Outcome) into the result of Create, Update, Read and Delete:
//  - Create/Update: a request the device did not accept is an error (Create records nothing);
//    an accepted one is read back. After a create, a read-back that finds nothing (404) keeps
//    the identity with an error, so the object stays recorded (tainted); one that fails for
//    another reason keeps it with a warning (recorded untainted: the device holds it). After an
//    update likewise: the new settings are recorded with a warning.
//  - Read: 404 means gone (identity cleared); present on 2xx with a decodable body; anything
//    else is an error and the state stays.
//  - Delete: 2xx or 404 means gone; anything else is an error and the state stays.
// The trace lines of each object stay in its own operations. Stateless and thread-safe.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/Endpoint.h"
#include "sdk/Diagnostics.h"
#include "sdk/Resource.h"
#include "sdk/ResourceData.h"

namespace ferrox {

// A validate hook: each of `attributes` (top-level strings that identify the object) must be
// set and non-empty; unknown values pass. `object` names the kind, as in "service group".
sdk::ValidateFunc requireAttributes(std::vector<std::string> attributes, std::string object);
// The diagnostic of that hook for one attribute, for an apply-time check of values that were
// unknown at plan time.
sdk::Diagnostics missingAttribute(const std::string& attribute, const std::string& object);

enum class Write { Create, Update };

// Create or Update after its POST or PUT (`sent`); `object` as in "service group sg1".
// Not accepted: error "Unable to create service group sg1" with the outcome as detail; Create
// clears the identity. Accepted: returns what `readBack` (the resource's Read) returns, and an
// error when it found nothing, with the identity restored; a read-back that failed otherwise
// has its errors turned into the warning "The device created <object>, but reading it back
// failed" ("The device updated <object>, …" after an update), with the failure as detail.
// A create that the device refused because the object already exists (alreadyExists), or
// whose outcome stays unknown, adds `importAdvice` (how to import the object;
// ferrox/adoption.h) to the detail.
sdk::Diagnostics finishWrite(Write write, sdk::ResourceData& d, const client::Outcome& sent,
                             const std::string& object,
                             const std::function<sdk::Diagnostics()>& readBack,
                             const std::string& importAdvice = "");

// True when the device refused a request because the object already exists.
bool alreadyExists(const client::Outcome& refused);

// Read after its fetch: 404 clears the identity; a decoded 2xx keeps it; anything else is the
// error "Unable to read <object>" and keeps it.
sdk::Diagnostics finishRead(sdk::ResourceData& d, const client::Outcome& fetched,
                            const std::string& object);

// Delete: true when the object is gone after the request (2xx or 404).
bool isGone(const client::Outcome& deleted);
// Delete after its request: gone clears the identity; otherwise the error
// "Unable to delete <object>" and the identity stays.
sdk::Diagnostics finishDelete(sdk::ResourceData& d, const client::Outcome& deleted,
                              const std::string& object);

// The error of an outcome for a "(%v)" of a failure line: the exchange's error when there was
// no reply, else the outcome's description.
std::string failureText(const client::Outcome& outcome);

}  // namespace ferrox
