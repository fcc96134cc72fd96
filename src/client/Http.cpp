#include "client/Http.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "util/customlogger.h"

namespace client {
namespace {

constexpr size_t kMaxBody = 64u << 20;  // a reply larger than this is refused, not buffered

std::atomic<long> connectSeconds{30};
std::atomic<long> idleSeconds{60};

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// What the callbacks collect during one exchange.
struct Collected {
  std::string status;  // "200 OK" of the last status line seen
  std::string body;
  bool tooLarge = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collected*>(user);
  std::string_view line(data, size * count);
  // A status line starts every reply, including interim (1xx) ones; the last one counts.
  if (line.starts_with("HTTP/")) {
    size_t sp = line.find(' ');
    std::string_view rest = sp == std::string_view::npos ? "" : line.substr(sp + 1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ')) {
      rest.remove_suffix(1);
    }
    c->status = std::string(rest);
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* c = static_cast<Collected*>(user);
  size_t n = size * count;
  if (c->body.size() + n > kMaxBody) {
    c->tooLarge = true;
    return 0;  // aborts the transfer
  }
  c->body.append(data, n);
  return n;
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

const char* envValue(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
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
  globalInit();

  auto failBuild = [&](std::string why) -> HttpResult {
    log.Println("[INFO] error creating new request");
    return {std::nullopt, Error{"net/http: " + std::move(why)}};
  };

  // The request: method, URL and headers must be well formed before anything is sent.
  if (!isToken(method)) return failBuild("invalid method \"" + method + "\"");
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return failBuild("out of memory");
  CURLUcode uc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (uc != CURLUE_OK) {
    return failBuild("parse \"" + url + "\": " + curl_url_strerror(uc));
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
      std::string_view(scheme) != "https") {
    curl_free(scheme);
    return failBuild("unsupported protocol scheme in \"" + url + "\"");
  }
  curl_free(scheme);

  // Canonical names; a later entry that canonicalises to the same name replaces an earlier one.
  Headers canonical;
  for (const auto& [name, value] : headers) {
    if (!isToken(name)) return failBuild("invalid header field name \"" + name + "\"");
    if (!isHeaderValue(value)) {
      return failBuild("invalid header field value for \"" + CanonicalHeaderKey(name) + "\"");
    }
    canonical[CanonicalHeaderKey(name)] = value;
  }

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return failBuild("cannot create an HTTP client");
  CURL* h = easy.get();

  std::unique_ptr<curl_slist, SlistDeleter> list;
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next) {
      (void)list.release();
      list.reset(next);
    }
  };
  for (const auto& [name, value] : canonical) {
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    addHeader(value.empty() ? name + ";" : name + ": " + value);
  }
  // The body goes with its length at once, never after an interim 100 reply.
  if (!canonical.count("Expect")) addHeader("Expect:");

  Collected got;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Never a proxy, whatever http_proxy, https_proxy or all_proxy say.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  // Verified TLS against the system's trust store; SSL_CERT_FILE and SSL_CERT_DIR replace the
  // default bundle and directory, as for every OpenSSL program.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (const char* file = envValue("SSL_CERT_FILE")) curl_easy_setopt(h, CURLOPT_CAINFO, file);
  if (const char* dir = envValue("SSL_CERT_DIR")) curl_easy_setopt(h, CURLOPT_CAPATH, dir);
  // One connection for this exchange only.
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  // Bounded waits: connecting, and any stretch without a byte from the device.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectSeconds.load());
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, idleSeconds.load());
  // Every encoding libcurl can undo is offered and undone before the body is read.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "terraform-provider-ferrox/0.1.0");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &got);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &got);

  if (method == "GET" && !body) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD" && !body) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    }
  }

  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    log.Println("[INFO] error ");
    std::string why = got.tooLarge ? "reply body exceeds " + std::to_string(kMaxBody) + " bytes"
                      : errbuf[0]  ? std::string(errbuf)
                                   : std::string(curl_easy_strerror(rc));
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return {std::nullopt, Error{titleCase(method) + " \"" + url + "\": " + why}};
  }

  Response reply;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.code);
  reply.status = got.status.empty() ? std::to_string(reply.code) : got.status;
  reply.body = std::move(got.body);
  log.Println("[INFO] status -" + reply.status);
  return {std::move(reply), std::nullopt};
}

}  // namespace client
