/*
 * Filters the simulator's request log by path prefix, and searches a text for parts one after
 * another, reporting through GoogleTest.
 */
#include "support/e2e_checks.h"

#include <gtest/gtest.h>

namespace testsupport {

std::vector<std::string> requestsUnder(const Simulator& sim, std::string_view prefix) {
  std::vector<std::string> out;
  for (const SimRequest& r : sim.requests()) {
    if (std::string_view(r.path).starts_with(prefix)) out.push_back(r.method + " " + r.path);
  }
  return out;
}

void expectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& part : parts) {
    size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << part << "\n" << text;
    // Resuming past the match means the parts "a", "a" need two occurrences.
    at = found + part.size();
  }
}

}  // namespace testsupport
