/*
 * Turns a method, URL, body and headers into a Request, or into the Error of the first check that
 * fails. prepareRequest drives it: the method is checked first, then the scheme, the URL as
 * parseUrl splits it, the host's length and at last each header. The character tests are shared,
 * so a name that passes isToken is also one that CanonicalHeaderKey will rewrite.
 */
#include "client/Request.h"

namespace client {
namespace {

bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 maps upper-case letters to lower case ('A' 0x41 becomes 'a' 0x61), so one
  // range test covers both.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

bool isHeaderValue(std::string_view s) {
  for (unsigned char c : s) {
    // A line break would end the header line and let the rest of the value pass for another
    // header. An empty value is allowed.
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// "... is longer than the limit of 8192 bytes (70000 bytes)".
std::string overLimit(size_t size) {
  return " is longer than the limit of " + std::to_string(kHeaderFieldLimit) + " bytes (" +
         std::to_string(size) + " bytes)";
}

// `name` in quotes, each byte outside printable ASCII written as "\x0d": an error's text never
// carries a line break or an escape sequence from a refused name.
std::string quoted(std::string_view name) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, so that c >> 4 stays within 0..15 for bytes from 0x80 up; a negative char would
  // index before kHex.
  for (unsigned char c : name) {
    if (c >= ' ' && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out + "\"";
}

}  // namespace

std::optional<Url> parseUrl(const std::string& url) {
  const std::string scheme = "https://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  std::string rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  Url u;
  u.hostHeader = rest.substr(0, slash);
  u.target = slash == std::string::npos ? "/" : rest.substr(slash);
  std::string hp = u.hostHeader;
  if (hp.empty()) return std::nullopt;
  if (hp[0] == '[') {
    size_t close = hp.find(']');
    if (close == std::string::npos) return std::nullopt;
    u.host = hp.substr(1, close - 1);
    if (close + 1 < hp.size()) {
      if (hp[close + 1] != ':') return std::nullopt;
      u.port = hp.substr(close + 2);
    }
    // An IPv6 zone is written "%25zone" in a URL; the Host header carries no zone.
    size_t zone = u.host.find('%');
    if (zone != std::string::npos) {
      // "%25" must be followed by at least one character of zone. "[fe80::1%25eth0]:8443" ends as
      // host "fe80::1%eth0", port "8443" and Host header "[fe80::1]:8443".
      if (u.host.compare(zone, 3, "%25") != 0 || u.host.size() == zone + 3) return std::nullopt;
      u.hostHeader = "[" + u.host.substr(0, zone) + hp.substr(close);
      u.host.erase(zone + 1, 2);
    }
  } else {
    size_t colon = hp.find(':');
    u.host = hp.substr(0, colon);
    // "h:" sets an empty port, refused below, while "h" keeps the default 443. An IPv6 address
    // without brackets fails too: "fe80::1" would have the port ":1".
    if (colon != std::string::npos) u.port = hp.substr(colon + 1);
  }
  if (u.host.empty() || u.port.empty()) return std::nullopt;
  // Five characters at most, all digits: this keeps std::stoul below from throwing.
  if (u.port.size() > 5) return std::nullopt;
  for (char c : u.port) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (std::stoul(u.port) > 65535) return std::nullopt;
  for (char c : u.hostHeader + u.target) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
  }
  return u;
}

std::variant<Request, Error> prepareRequest(const std::string& method, const std::string& url,
                                            const std::optional<std::string>& body,
                                            const Headers& headers) {
  auto refuse = [](std::string why) { return Error{"net/http: " + std::move(why)}; };
  if (!isToken(method)) return refuse("invalid method \"" + method + "\"");
  // Only a URL that names another scheme gets this message; "h/p", with no scheme, is reported as
  // malformed.
  if (url.rfind("https://", 0) != 0 && url.find("://") != std::string::npos) {
    return refuse("unsupported protocol scheme in \"" + url + "\"");
  }
  std::optional<Url> u = parseUrl(url);
  if (!u) return refuse("parse \"" + url + "\": malformed URL");
  if (u->hostHeader.size() > kHeaderFieldLimit) {
    return refuse("the host of the URL" + overLimit(u->hostHeader.size()));
  }

  Request req{method, std::move(*u), {}, body};
  // The map is walked in byte order, upper case before lower: given "Content-Type" and
  // "content-type", the value of the second is kept.
  for (const auto& [name, value] : headers) {
    // Length comes before the token check, so that an over-long name is never copied into the
    // error text.
    if (name.size() > kHeaderFieldLimit) {
      return refuse("a header field name" + overLimit(name.size()));
    }
    if (!isToken(name)) return refuse("invalid header field name " + quoted(name));
    if (!isHeaderValue(value)) {
      return refuse("invalid header field value for \"" + CanonicalHeaderKey(name) + "\"");
    }
    if (value.size() > kHeaderFieldLimit) {
      return refuse("the header field value for \"" + CanonicalHeaderKey(name) + "\"" +
                    overLimit(value.size()));
    }
    req.headers[CanonicalHeaderKey(name)] = value;
  }
  return req;
}

std::string CanonicalHeaderKey(std::string_view name) {
  for (unsigned char c : name) {
    if (!isTokenChar(c) || c == ' ') return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A letter is raised only at the start or right after a hyphen: "x-API-key" becomes
    // "X-Api-Key".
    upper = c == '-';
  }
  return out;
}

}  // namespace client
