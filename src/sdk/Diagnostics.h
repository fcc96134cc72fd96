// Diagnostics: what reaches the Terraform user as an error or a warning, with a short summary,
// a detail with the cause, and the attribute path where one applies.
#pragma once

#include <string>
#include <vector>

#include "sdk/AttributePath.h"

namespace sdk {

struct Diagnostic {
  enum class Severity { Error, Warning };
  Severity severity = Severity::Error;
  std::string summary;
  std::string detail;
  AttributePath attribute;  // empty when the diagnostic concerns no attribute
};

class Diagnostics {
 public:
  Diagnostics() = default;
  bool hasError() const;
  bool empty() const { return items_.empty(); }
  const std::vector<Diagnostic>& items() const { return items_; }

  Diagnostics& add(Diagnostic d);
  Diagnostics& add(const Diagnostics& other);
  Diagnostics& error(std::string summary, std::string detail = "", AttributePath path = {});
  Diagnostics& warning(std::string summary, std::string detail = "", AttributePath path = {});

 private:
  std::vector<Diagnostic> items_;
};

// Shorthands for a single diagnostic.
Diagnostics Error(std::string summary, std::string detail = "", AttributePath path = {});
Diagnostics Warning(std::string summary, std::string detail = "", AttributePath path = {});

}  // namespace sdk
