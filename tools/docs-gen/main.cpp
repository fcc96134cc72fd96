// ferrox-docs-gen --write DOCS_DIR | --check DOCS_DIR
// Replaces (or compares) the part of docs/index.md and docs/resources/<name>.md between the
// markers "<!-- schema:begin -->" and "<!-- schema:end -->" with the argument reference that
// the provider's own schema gives, so that the documentation and the schema cannot drift.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ferrox/provider.h"
#include "reference.h"

namespace {

const std::string kBegin = "<!-- schema:begin -->";
const std::string kEnd = "<!-- schema:end -->";

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Returns 0 when up to date (or written), 1 when it differs in check mode, 2 on a fault.
int process(const std::string& path, const std::string& reference, bool write) {
  std::string text;
  if (!readFile(path, text)) {
    std::cerr << path << ": cannot be read\n";
    return 2;
  }
  size_t b = text.find(kBegin), e = text.find(kEnd);
  if (b == std::string::npos || e == std::string::npos || e < b) {
    std::cerr << path << ": the markers " << kBegin << " and " << kEnd << " are missing\n";
    return 2;
  }
  std::string updated = text.substr(0, b + kBegin.size()) + "\n" + reference + text.substr(e);
  if (updated == text) return 0;
  if (!write) {
    std::cerr << path
              << ": the argument reference differs from the provider's schema; run "
                 "ferrox-docs-gen --write docs\n";
    return 1;
  }
  std::ofstream(path, std::ios::binary) << updated;
  std::cout << "updated " << path << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "--write" && std::string(argv[1]) != "--check")) {
    std::cerr << "usage: ferrox-docs-gen --write|--check DOCS_DIR\n";
    return 2;
  }
  bool write = std::string(argv[1]) == "--write";
  std::string dir = argv[2];
  sdk::Provider p = ferrox::Provider();
  int worst = process(dir + "/index.md", docsgen::argumentReference(p.schema, false), write);
  for (const auto& [type, resource] : p.resources) {
    std::string name = type.substr(std::string("ferrox_").size());
    int rc = process(dir + "/resources/" + name + ".md",
                     docsgen::argumentReference(
                         resource.schema, true,
                         {resource.replaceOnChange.begin(), resource.replaceOnChange.end()}),
                     write);
    if (rc > worst) worst = rc;
  }
  return worst;
}
