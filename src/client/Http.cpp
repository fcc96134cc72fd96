#include "client/Http.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "client/PromptStream.h"
#include "util/customlogger.h"

namespace client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr size_t kBodyLimit = 64u << 20;  // a larger reply is refused, not buffered

std::atomic<long> connectSeconds{30};
std::atomic<long> idleSeconds{60};

struct Url {
  std::string host;  // without brackets; an IPv6 zone as "%zone"
  std::string port = "443";
  std::string hostHeader;  // as given (name or address, optionally with ":port"), without a zone
  std::string target;      // path and query
};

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
      if (u.host.compare(zone, 3, "%25") != 0 || u.host.size() == zone + 3) return std::nullopt;
      u.hostHeader = "[" + u.host.substr(0, zone) + hp.substr(close);
      u.host.erase(zone + 1, 2);
    }
  } else {
    size_t colon = hp.find(':');
    u.host = hp.substr(0, colon);
    if (colon != std::string::npos) u.port = hp.substr(colon + 1);
  }
  if (u.host.empty() || u.port.empty()) return std::nullopt;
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

// "Get", "Post": the method as the error texts name it.
std::string titleCase(const std::string& method) {
  std::string out;
  for (size_t i = 0; i < method.size(); ++i) {
    char c = method[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
  }
  return out;
}

bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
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
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

bool isAddress(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// Inflates a gzip or deflate body; what could be inflated is kept when the data breaks off.
std::string inflateBody(const std::string& in, bool gzip) {
  z_stream zs{};
  if (inflateInit2(&zs, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) return in;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[16384];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    if (out.size() > kBodyLimit) break;
  } while (rc == Z_OK);
  inflateEnd(&zs);
  return out;
}

bool exists(const char* path) { return path && ::access(path, R_OK) == 0; }

// The statically linked binary knows only the trust store location of the system it was built
// on. Where that location is missing and no variable names another, the usual locations of
// other Linux systems are used (the first bundle found, and every certificate directory found).
void addSystemRoots(asio::ssl::context& ctx) {
  static const char* const kBundles[] = {
      "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Alpine
      "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
      "/etc/ssl/ca-bundle.pem",                             // openSUSE
      "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // RHEL 7 and later
      "/etc/ssl/cert.pem",                                  // Alpine, Void
  };
  static const char* const kDirectories[] = {"/etc/ssl/certs", "/etc/pki/tls/certs"};
  boost::system::error_code ec;
  const char* file = std::getenv(X509_get_default_cert_file_env());
  if ((!file || !*file) && !exists(X509_get_default_cert_file())) {
    for (const char* bundle : kBundles) {
      if (exists(bundle)) {
        ctx.load_verify_file(bundle, ec);
        break;
      }
    }
  }
  const char* dir = std::getenv(X509_get_default_cert_dir_env());
  if ((!dir || !*dir) && !exists(X509_get_default_cert_dir())) {
    for (const char* d : kDirectories) {
      if (exists(d)) ctx.add_verify_path(d, ec);
    }
  }
}

// Runs one asynchronous step to its end on `ioc`; the stream's expiry bounds it.
template <class Start>
boost::system::error_code step(asio::io_context& ioc, Start start) {
  boost::system::error_code result = asio::error::would_block;
  start([&](boost::system::error_code ec, auto&&...) { result = ec; });
  ioc.restart();
  ioc.run();
  return result;
}

std::string describe(const boost::system::error_code& ec, const char* what) {
  if (ec == beast::error::timeout) return std::string(what) + ": i/o timeout";
  std::string msg = ec.message();
  return std::string(what) + ": " + msg;
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  for (unsigned char c : name) {
    if (!isTokenChar(c) || c == ' ') return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

void SetExchangeLimits(ExchangeLimits limits) {
  connectSeconds = limits.connectSeconds;
  idleSeconds = limits.idleSeconds;
}

ExchangeLimits GetExchangeLimits() { return {connectSeconds.load(), idleSeconds.load()}; }

HttpResult DoHttp(const std::string& method, const std::string& url,
                  const std::optional<std::string>& body, const Headers& headers) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] inside do http");

  auto failBuild = [&](std::string why) -> HttpResult {
    log.Println("[INFO] error creating new request");
    return {std::nullopt, Error{"net/http: " + std::move(why)}};
  };

  // The request: method, URL and headers must be well formed before anything is sent.
  if (!isToken(method)) return failBuild("invalid method \"" + method + "\"");
  if (url.rfind("https://", 0) != 0 && url.find("://") != std::string::npos) {
    return failBuild("unsupported protocol scheme in \"" + url + "\"");
  }
  std::optional<Url> u = parseUrl(url);
  if (!u) return failBuild("parse \"" + url + "\": malformed URL");

  // Canonical names; a later entry that canonicalises to the same name replaces an earlier one.
  Headers canonical;
  for (const auto& [name, value] : headers) {
    if (!isToken(name)) return failBuild("invalid header field name \"" + name + "\"");
    if (!isHeaderValue(value)) {
      return failBuild("invalid header field value for \"" + CanonicalHeaderKey(name) + "\"");
    }
    canonical[CanonicalHeaderKey(name)] = value;
  }

  auto fail = [&](const std::string& cause) -> HttpResult {
    log.Println("[INFO] error ");
    return {std::nullopt, Error{titleCase(method) + " \"" + url + "\": " + cause}};
  };
  const auto connectLimit = std::chrono::seconds(connectSeconds.load());
  const auto idleLimit = std::chrono::seconds(idleSeconds.load());

  asio::io_context ioc;
  asio::ssl::context ctx(asio::ssl::context::tls_client);
  ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                  asio::ssl::context::no_tlsv1_1);
  // The system's trusted roots; SSL_CERT_FILE and SSL_CERT_DIR replace the default bundle and
  // directory, as for every OpenSSL program.
  boost::system::error_code ec;
  ctx.set_default_verify_paths(ec);
  addSystemRoots(ctx);
  ctx.set_verify_mode(asio::ssl::verify_peer);

  beast::ssl_stream<PromptStream> stream(ioc, ctx);
  SSL* ssl = stream.native_handle();
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // The certificate must name the host: an address (its zone aside) or a name. When the check
  // cannot be set up, nothing is sent rather than trusting any certificate of the chain.
  bool checked;
  if (isAddress(u->host)) {
    std::string address = u->host.substr(0, u->host.find('%'));
    checked = X509_VERIFY_PARAM_set1_ip_asc(param, address.c_str()) == 1;
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    checked = X509_VERIFY_PARAM_set1_host(param, u->host.c_str(), 0) == 1 &&
              SSL_set_tlsext_host_name(ssl, u->host.c_str()) == 1;
  }
  if (!checked) return fail("tls: cannot check the certificate for " + u->host);

  // Resolve, connect and shake hands within the connect limit. No proxy is ever consulted.
  // An address (with its zone, if any) is connected to as it is; a name is resolved.
  tcp::resolver resolver(ioc);
  tcp::resolver::results_type endpoints;
  asio::ip::address literal = asio::ip::make_address(u->host, ec);
  if (!ec) {
    auto port = static_cast<unsigned short>(std::stoul(u->port));
    endpoints = tcp::resolver::results_type::create(tcp::endpoint(literal, port), u->host, u->port);
  } else {
    ec = step(ioc, [&](auto done) {
      resolver.async_resolve(u->host, u->port,
                             [&, done](boost::system::error_code e, tcp::resolver::results_type r) {
                               endpoints = std::move(r);
                               done(e);
                             });
    });
    if (ec) return fail("dial tcp: lookup " + u->host + ": " + ec.message());
  }
  beast::get_lowest_layer(stream).expires_after(connectLimit);
  ec =
      step(ioc, [&](auto done) { beast::get_lowest_layer(stream).async_connect(endpoints, done); });
  if (ec) return fail(describe(ec, ("dial tcp " + u->hostHeader).c_str()));
  stream.next_layer().noDelay();
  ec = step(ioc, [&](auto done) { stream.async_handshake(asio::ssl::stream_base::client, done); });
  if (ec) {
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      return fail(std::string("tls: failed to verify certificate: ") +
                  X509_verify_cert_error_string(verify));
    }
    return fail(describe(ec, "tls handshake"));
  }

  http::request<http::string_body> req{http::string_to_verb(method), u->target, 11};
  if (req.method() == http::verb::unknown) req.method_string(method);
  req.set(http::field::host, u->hostHeader);
  req.set(http::field::user_agent, "terraform-provider-ferrox/0.1.0");
  req.set(http::field::accept_encoding, "gzip, deflate");
  for (const auto& [name, value] : canonical) req.set(name, value);
  if (body) {
    req.body() = *body;
    req.content_length(body->size());
  }
  beast::get_lowest_layer(stream).expires_after(idleLimit);
  ec = step(ioc, [&](auto done) { http::async_write(stream, req, done); });
  if (ec) return fail(describe(ec, "write"));

  // Read the reply; any stretch without a byte longer than the idle limit fails the exchange.
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kBodyLimit);
  while (!parser.is_done()) {
    beast::get_lowest_layer(stream).expires_after(idleLimit);
    ec = step(ioc, [&](auto done) { http::async_read_some(stream, buffer, parser, done); });
    if (!ec) continue;
    if (ec == http::error::body_limit) {
      return fail("reply body exceeds " + std::to_string(kBodyLimit) + " bytes");
    }
    if (parser.is_header_done() && ec != beast::error::timeout) break;  // keep what was read
    if (ec == http::error::end_of_stream) return fail("unexpected EOF");
    return fail(describe(ec, "read"));
  }

  auto& res = parser.get();
  Response reply;
  reply.code = static_cast<long>(res.result_int());
  std::string reason(res.reason());
  reply.status = std::to_string(reply.code) + (reason.empty() ? "" : " " + reason);
  reply.body = std::move(res.body());
  std::string encoding(res[http::field::content_encoding]);
  for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (encoding == "gzip" || encoding == "x-gzip") reply.body = inflateBody(reply.body, true);
  if (encoding == "deflate") reply.body = inflateBody(reply.body, false);

  // The reply is complete: the session is marked shut down and the connection dropped at once,
  // without a close_notify exchange (a device that never answers one must not delay the next
  // request).
  SSL_set_quiet_shutdown(ssl, 0);
  SSL_shutdown(ssl);
  beast::get_lowest_layer(stream).socket().close(ec);

  log.Println("[INFO] status -" + reply.status);
  return {std::move(reply), std::nullopt};
}

}  // namespace client
