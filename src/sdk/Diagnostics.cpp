#include "sdk/Diagnostics.h"

#include <cctype>

namespace sdk {

AttributePath pathOf(const std::string& dotted) {
  AttributePath path;
  size_t start = 0;
  while (start <= dotted.size()) {
    size_t dot = dotted.find('.', start);
    std::string part =
        dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    bool numeric = !part.empty();
    for (char c : part) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
    if (numeric && !path.empty()) {
      path.push_back({PathStep::Kind::Index, "", std::stoll(part)});
    } else {
      path.push_back({PathStep::Kind::Attribute, part, 0});
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return path;
}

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
