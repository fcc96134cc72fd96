// Checks shared by the end-to-end tests of the resource types: the requests the simulated
// device received under a path, and texts that must appear in a given order.
// Not thread-safe: call from the test's main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/simulator.h"

namespace testsupport {

// "METHOD path" of every request received since the last clearRequests() whose path begins
// with `prefix`, oldest first.
std::vector<std::string> requestsUnder(const Simulator& sim, std::string_view prefix);

// Each of `parts` occurs in `text` after the end of the previous one (a failure names the
// first missing part).
void expectInOrder(const std::string& text, const std::vector<std::string>& parts);

}  // namespace testsupport
