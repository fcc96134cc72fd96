// One HTTPS request checked before anything is sent: the URL taken apart (https only, a host
// name or an address with an optional port, IPv6 in brackets with an optional "%25zone"), the
// method a token, the header names tokens, their values free of CR, LF and NUL, and each name,
// value and the Host header at most kHeaderFieldLimit bytes. What fails the check is the error
// DoHttp reports without an exchange (nothing is sent). Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "client/Error.h"

namespace client {

// Header name -> value. Names are put into canonical form ("Content-Type") when sent.
using Headers = std::map<std::string, std::string>;

// The longest header name or value (the Host header included) a request may carry: the usual
// limit web servers put on one header line, and far below what the HTTP library can hold.
inline constexpr size_t kHeaderFieldLimit = 8192;

struct Url {
  std::string host;  // without brackets; an IPv6 zone as "%zone"
  std::string port = "443";
  std::string hostHeader;  // as given (name or address, optionally with ":port"), without a zone
  std::string target;      // path and query
};

// `url` taken apart, or nothing when it is not an https URL that can be sent as it is
// (control characters or blanks, a port outside 1..65535 digits, a malformed bracket).
std::optional<Url> parseUrl(const std::string& url);

struct Request {
  std::string method;
  Url url;
  Headers headers;  // canonical names
  std::optional<std::string> body;
};

// The checked request, or the error "net/http: ..." that names what is wrong with it
// ("invalid method", "unsupported protocol scheme", "malformed URL", an invalid or over-long
// header name or value; a value is never quoted). Header names are canonicalised; a later one that
// canonicalises to the same name replaces an earlier one.
std::variant<Request, Error> prepareRequest(const std::string& method, const std::string& url,
                                            const std::optional<std::string>& body,
                                            const Headers& headers);

// "content-type" -> "Content-Type": each hyphen-separated word capitalised, the rest lower
// case; a name with characters outside the header-token set is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

}  // namespace client
