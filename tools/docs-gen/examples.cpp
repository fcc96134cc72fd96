/*
 * Rebuilds a page by copying the text outside the example markers and putting the current contents
 * of each named file between them. fillExamples walks the page left to right with one cursor,
 * calls readFile for each marker and stops at the first error, when out may already hold part of
 * the page.
 */
#include "examples.h"

#include <fstream>
#include <sstream>

namespace docsgen {
namespace {

const std::string kOpen = "<!-- example:";
const std::string kEnd = "<!-- example:end -->";

std::string trimmed(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

bool fillExamples(const std::string& page, const std::string& root, std::string& out,
                  std::string& error) {
  out.clear();
  size_t at = 0;
  for (;;) {
    size_t open = page.find(kOpen, at);
    // kOpen is a prefix of kEnd, so the search also stops at end markers; one met here has no
    // opener.
    if (open != std::string::npos && page.compare(open, kEnd.size(), kEnd) == 0) {
      error = "\"" + kEnd + "\" without an example marker before it";
      return false;
    }
    if (open == std::string::npos) break;
    size_t close = page.find("-->", open);
    if (close == std::string::npos) {
      error = "an example marker is not closed with -->";
      return false;
    }
    std::string file = trimmed(page.substr(open + kOpen.size(), close - open - kOpen.size()));
    size_t end = page.find(kEnd, close);
    if (end == std::string::npos) {
      error = "the example " + file + " has no \"" + kEnd + "\"";
      return false;
    }
    std::string text;
    if (!readFile(root + "/" + file, text)) {
      error = "the example " + file + " cannot be read";
      return false;
    }
    // Without a final newline the closing fence would land on the file's last line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    out += page.substr(at, close + 3 - at);
    out += "\n```terraform\n" + text + "```\n";
    // Jumping to the end marker drops the old block instead of keeping it beside the new one.
    at = end;
    out += kEnd;
    at += kEnd.size();
  }
  out += page.substr(at);
  return true;
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace docsgen
