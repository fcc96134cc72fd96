// The one shape of a fault inside the provider: an exception that escaped a callback or the
// handling of a request. It reaches the user as the error "Internal error in the provider" with
// the detail "<subject> failed unexpectedly: <the exception's text>." and never crosses into
// the protocol layer. Stateless; callable from any thread.
#pragma once

#include <string>
#include <utility>

#include "sdk/Diagnostics.h"

namespace sdk {

// REQUIRES: called inside a catch block. The diagnostic for the exception being handled.
Diagnostics InternalError(const std::string& subject);

// Runs `body`; when it throws, returns `onFault(InternalError(subject))` instead.
// `subject` names what failed: "ReadResource", "The create operation of ferrox_server".
template <typename Body, typename OnFault>
auto CatchInternal(const std::string& subject, Body&& body, OnFault&& onFault) -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return std::forward<OnFault>(onFault)(InternalError(subject));
  }
}

}  // namespace sdk
