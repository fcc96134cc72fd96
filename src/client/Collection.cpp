#include "client/Collection.h"

namespace client {

std::string pathSegment(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  // "." and ".." would name the collection or its parent once a server or proxy normalises the
  // path; their dots are encoded.
  if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
  std::string out;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

std::string Collection::url(std::string_view host) const {
  std::string out = "https://";
  out += host;
  out += path_;
  return out;
}

std::string Collection::memberUrl(std::string_view host, std::string_view name) const {
  return memberUrlAt(host, pathSegment(name));
}

std::string Collection::memberUrlAt(std::string_view host, std::string_view encodedPath) const {
  std::string out = url(host);
  out += '/';
  out += encodedPath;
  return out;
}

}  // namespace client
