// The example configurations of the documentation come from examples/, so that what a page
// shows is exactly what the tests validate or apply: a page marks each place with
// "<!-- example: examples/provider/provider.tf -->" ... "<!-- example:end -->", and the text
// between the markers becomes that file in a ```terraform block.
#pragma once

#include <string>

namespace docsgen {

// `page` with every marked example replaced by the named file under `root` (the repository).
// Returns false (with `error`) when a marker is unpaired or a named file cannot be read.
bool fillExamples(const std::string& page, const std::string& root, std::string& out,
                  std::string& error);

// Reads a whole file into `out`; false when it cannot be opened.
bool readFile(const std::string& path, std::string& out);

}  // namespace docsgen
