// UpgradeResourceState's rule: stored state (JSON, or a legacy flatmap) under the current
// schema. Stateless; callable from any thread.
#pragma once

#include <map>
#include <string>

#include "sdk/Entry.h"
#include "sdk/Protocol.h"

namespace sdk {

UpgradeStateResponse upgradeState(const ResourceEntry& r, const std::string& rawJson,
                                  const std::map<std::string, std::string>& flatmap);

}  // namespace sdk
