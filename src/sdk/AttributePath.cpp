/*
 * Converts attribute paths between dotted text and steps; map keys are only written, as ["key"],
 * and not parsed back.
 */
#include "sdk/AttributePath.h"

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
    // The cast matters because isdigit is undefined for negative char values.
    for (char c : part) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
    // A number counts as an index only after another step, so "0.port" starts with an attribute
    // named "0".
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

std::string pathText(const AttributePath& path) {
  std::string out;
  for (const auto& step : path) {
    switch (step.kind) {
      case PathStep::Kind::Attribute:
        if (!out.empty()) out += '.';
        out += step.name;
        break;
      case PathStep::Kind::Index:
        // The dot is unconditional, so a path that begins with an index starts with one.
        out += '.' + std::to_string(step.index);
        break;
      case PathStep::Kind::Key:
        out += "[\"" + step.name + "\"]";
        break;
    }
  }
  return out;
}

}  // namespace sdk
