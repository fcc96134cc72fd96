// Where the device keeps one kind of object: a collection path below the API root, the URL a
// POST creates at, and the URL of one member. A member's name goes into its path
// percent-encoded as one segment, so "/", "?", "#" and "%" in a name cannot change which object
// is addressed. Values are constant; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace client {

// `text` percent-encoded as one path segment: unreserved characters (letters, digits, "-", ".",
// "_", "~") stay as they are, every other byte becomes "%XX" (upper-case hex); the names "."
// and ".." have their dots encoded, so that they never name the collection or its parent.
std::string pathSegment(std::string_view text);

class Collection {
 public:
  // `path` such as "/devcfg/v3/slb/server": a leading "/", no trailing one.
  explicit constexpr Collection(std::string_view path) : path_(path) {}

  std::string_view path() const { return path_; }

  // "https://" + host + path: the collection itself.
  std::string url(std::string_view host) const;

  // url(host) + "/" + pathSegment(name): the member named `name`.
  std::string memberUrl(std::string_view host, std::string_view name) const;

  // url(host) + "/" + encodedPath, for a member whose path the caller has encoded itself
  // (a route's "<destination>+/<mask>").
  std::string memberUrlAt(std::string_view host, std::string_view encodedPath) const;

 private:
  std::string_view path_;
};

}  // namespace client
