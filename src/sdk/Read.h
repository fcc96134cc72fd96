// ReadResource's rules: the refresh of one object. Stateless; callable from any thread.
#pragma once

#include <string>

#include "sdk/Entry.h"
#include "sdk/Protocol.h"

namespace sdk {

// `meta` is null while the provider is not configured.
ReadResourceResponse readResource(const ResourceEntry& r, const Value& current,
                                  const std::string& privateData, const Meta* meta);

// A refresh while the provider's settings are not known yet (Configure deferred): the stored
// state stays, with a warning.
ReadResourceResponse readDeferred(const ResourceEntry& r, const Value& current,
                                  const std::string& privateData);

}  // namespace sdk
