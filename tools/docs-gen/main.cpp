// ferrox-docs-gen --write DOCS_DIR | --check DOCS_DIR
// Brings every page under DOCS_DIR up to date with the provider and the examples (or, with
// --check, says which page differs):
//  - docs/index.md, docs/resources/<name>.md and docs/data-sources/<name>.md: the part between
//  "<!-- schema:begin -->" and
//    "<!-- schema:end -->" becomes the argument reference that the provider's own schema gives;
//  - any page: each "<!-- example: FILE -->" ... "<!-- example:end -->" becomes FILE (a path
//    in the repository, the parent of DOCS_DIR), so the pages show what the tests validate.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "examples.h"
#include "ferrox/provider.h"
#include "reference.h"

namespace {

namespace fs = std::filesystem;

const std::string kBegin = "<!-- schema:begin -->";
const std::string kEnd = "<!-- schema:end -->";

bool replaceReference(const std::string& path, std::string& text, const std::string& reference) {
  size_t b = text.find(kBegin), e = text.find(kEnd);
  if (b == std::string::npos || e == std::string::npos || e < b) {
    std::cerr << path << ": the markers " << kBegin << " and " << kEnd << " are missing\n";
    return false;
  }
  text = text.substr(0, b + kBegin.size()) + "\n" + reference + text.substr(e);
  return true;
}

// Returns 0 when up to date (or written), 1 when it differs in check mode, 2 on a fault.
int process(const std::string& path, const std::string& root, const std::string* reference,
            bool write) {
  std::string text;
  if (!docsgen::readFile(path, text)) {
    std::cerr << path << ": cannot be read\n";
    return 2;
  }
  std::string updated, error;
  if (!docsgen::fillExamples(text, root, updated, error)) {
    std::cerr << path << ": " << error << "\n";
    return 2;
  }
  if (reference && !replaceReference(path, updated, *reference)) return 2;
  if (updated == text) return 0;
  if (!write) {
    std::cerr << path
              << ": differs from the provider's schema or from the examples it shows; run "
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
  fs::path dir = fs::absolute(argv[2]).lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();
  std::string root = dir.parent_path().string();

  // The generated references, by page.
  sdk::Provider p = ferrox::Provider();
  std::map<fs::path, std::string> references;
  references[dir / "index.md"] = docsgen::argumentReference(p.schema, false);
  for (const auto& [type, resource] : p.resources) {
    std::string name = type.substr(std::string("ferrox_").size());
    references[dir / "resources" / (name + ".md")] = docsgen::argumentReference(
        resource.schema, true, {resource.replaceOnChange.begin(), resource.replaceOnChange.end()});
  }

  for (const auto& [type, dataSource] : p.dataSources) {
    std::string name = type.substr(std::string("ferrox_").size());
    references[dir / "data-sources" / (name + ".md")] =
        docsgen::dataSourceReference(dataSource.schema);
  }

  int worst = 0;
  for (const auto& [page, reference] : references) {
    if (!fs::exists(page)) {
      std::cerr << page.string() << ": cannot be read\n";
      worst = 2;
    }
  }
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".md") continue;
    auto found = references.find(entry.path());
    int rc = process(entry.path().string(), root,
                     found == references.end() ? nullptr : &found->second, write);
    if (rc > worst) worst = rc;
  }
  if (ec) {
    std::cerr << dir.string() << ": " << ec.message() << "\n";
    return 2;
  }
  return worst;
}
