/*
 * Collects errors and warnings in the order they were added and tells whether an error is among
 * them. The error and warning methods build one item and pass it to add, and the free functions
 * wrap a single item in a new list.
 */
#include "sdk/Diagnostics.h"

namespace sdk {

// Warnings alone leave this false, as does an empty list.
bool Diagnostics::hasError() const {
  for (const auto& d : items_) {
    if (d.severity == Diagnostic::Severity::Error) return true;
  }
  return false;
}

Diagnostics& Diagnostics::add(Diagnostic d) {
  items_.push_back(std::move(d));
  return *this;
}

// Duplicates are kept, not merged.
Diagnostics& Diagnostics::add(const Diagnostics& other) {
  items_.insert(items_.end(), other.items_.begin(), other.items_.end());
  return *this;
}

Diagnostics& Diagnostics::error(std::string summary, std::string detail, AttributePath path) {
  return add({Diagnostic::Severity::Error, std::move(summary), std::move(detail), std::move(path)});
}

Diagnostics& Diagnostics::warning(std::string summary, std::string detail, AttributePath path) {
  return add(
      {Diagnostic::Severity::Warning, std::move(summary), std::move(detail), std::move(path)});
}

Diagnostics Error(std::string summary, std::string detail, AttributePath path) {
  Diagnostics d;
  d.error(std::move(summary), std::move(detail), std::move(path));
  return d;
}

Diagnostics Warning(std::string summary, std::string detail, AttributePath path) {
  Diagnostics d;
  d.warning(std::move(summary), std::move(detail), std::move(path));
  return d;
}

}  // namespace sdk
