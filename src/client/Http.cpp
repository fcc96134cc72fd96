#include "client/Http.h"

#include <algorithm>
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
#include <memory>
#include <system_error>
#include <variant>

#include "client/Inflate.h"
#include "client/PromptStream.h"
#include "client/Stop.h"
#include "client/Tls.h"
#include "util/customlogger.h"

namespace client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr size_t kBodyLimit = kReplyBodyLimit;  // a larger reply is refused, not buffered

std::atomic<long> connectSeconds{ExchangeLimits{}.connectSeconds};
std::atomic<long> idleSeconds{ExchangeLimits{}.idleSeconds};
std::atomic<long> totalSeconds{ExchangeLimits{}.totalSeconds};
std::atomic<long> longestSeconds{0};  // the longest deadline of an exchange begun so far

void noteDeadline(long seconds) {
  long seen = longestSeconds.load();
  while (seen < seconds && !longestSeconds.compare_exchange_weak(seen, seconds)) {
  }
}

const char* const kStopped =
    "the provider is stopping (Terraform asked it to stop, the process was sent SIGTERM, or "
    "Terraform is gone), so the request was not sent";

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

// The cause of an exchange that could not get a file descriptor.
std::string noDescriptor(const boost::system::error_code& ec) {
  if (ec != asio::error::no_descriptors &&
      ec != boost::system::errc::too_many_files_open_in_system) {
    return "cannot set up the exchange: " + ec.message();
  }
  return "no file descriptor left for the connection (the open-file limit is reached: " +
         ec.message() + ")";
}

std::string describe(const boost::system::error_code& ec, const std::string& what) {
  if (ec == beast::error::timeout) return what + ": i/o timeout";
  return what + ": " + ec.message();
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

// One exchange on its own connection. Each step returns why it failed (the cause of the
// exchange's error), or nothing; the steps run in order and stop at the first failure.
class Exchange {
 public:
  Exchange(const Request& req, const Connection& connection, ExchangeLimits limits)
      : req_(req),
        connection_(connection),
        connectLimit_(std::chrono::seconds(limits.connectSeconds)),
        idleLimit_(std::chrono::seconds(limits.idleSeconds)),
        totalSeconds_(limits.totalSeconds),
        deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(limits.totalSeconds)),
        tls_(sharedClientContext(connection)),
        stream_(ioc_, tls_) {}

  // Resolve, connect and shake hands within the connect limit. No proxy is ever consulted.
  // An address (with its zone, if any) is connected to as it is; a name is resolved.
  std::optional<std::string> connect() {
    if (ExchangesStopped()) return kStopped;
    // Terraform's Stop cuts connecting short: on this thread, the wait in progress (connection,
    // TLS handshake) is cancelled, and no later step starts. (A name lookup cannot be
    // cancelled; it runs to its end, and nothing follows it.)
    connecting_ = true;
    StopListener listener([this] {
      asio::post(ioc_, [this] {
        if (!connecting_) return;
        stopped_ = true;
        socket().cancel();
      });
    });
    std::optional<std::string> failure = connectSteps();
    connecting_ = false;
    if (failure && stopped_) return kStopped;
    if (!failure && ExchangesStopped()) return kStopped;  // nothing is sent after a Stop
    return failure;
  }

 private:
  std::optional<std::string> connectSteps() {
    CpuTurn& turn = stream_.next_layer().turn();
    turn.acquire();
    const std::string& host = req_.url.host;
    SSL* ssl = stream_.native_handle();
    // When the name check cannot be set up, nothing is sent rather than trusting any
    // certificate of the chain.
    if (!expectPeerName(ssl, host, connection_, peer_)) {
      return "tls: cannot check the certificate for " + host;
    }

    tcp::resolver::results_type endpoints;
    boost::system::error_code ec;
    asio::ip::address literal = asio::ip::make_address(host, ec);
    if (!ec) {
      auto port = static_cast<unsigned short>(std::stoul(req_.url.port));
      endpoints =
          tcp::resolver::results_type::create(tcp::endpoint(literal, port), host, req_.url.port);
    } else {
      tcp::resolver resolver(ioc_);
      turn.release();
      ec = step(ioc_, [&](auto done) {
        resolver.async_resolve(
            host, req_.url.port,
            [&, done](boost::system::error_code e, tcp::resolver::results_type r) {
              endpoints = std::move(r);
              done(e);
            });
      });
      turn.acquire();
      if (ec) return "dial tcp: lookup " + host + ": " + ec.message();
    }
    // A Stop that came between two steps ends the exchange before the next one.
    if (stopped_) return kStopped;
    within(connectLimit_);
    turn.release();
    ec = step(ioc_, [&](auto done) { socket().async_connect(endpoints, done); });
    turn.acquire();
    if (ec == asio::error::no_descriptors ||
        ec == boost::system::errc::too_many_files_open_in_system) {
      return "dial tcp " + req_.url.hostHeader + ": " + noDescriptor(ec);
    }

    if (ec) return why(ec, "dial tcp " + req_.url.hostHeader);
    if (stopped_) return kStopped;
    stream_.next_layer().noDelay();
    ec = step(ioc_,
              [&](auto done) { stream_.async_handshake(asio::ssl::stream_base::client, done); });
    if (ec) {
      refused_ = certificateFailure(ssl, peer_);
      return refused_ ? refused_->message : why(ec, "tls handshake");
    }
    return std::nullopt;
  }

 public:
  // Writes the request: the Host, User-Agent and Accept-Encoding headers, the caller's headers
  // and the body, within the idle limit.
  std::optional<std::string> send() {
    http::request<http::string_body> msg{http::string_to_verb(req_.method), req_.url.target, 11};
    if (msg.method() == http::verb::unknown) msg.method_string(req_.method);
    msg.set(http::field::host, req_.url.hostHeader);
    msg.set(http::field::user_agent, "terraform-provider-ferrox/0.1.0");
    msg.set(http::field::accept_encoding, "gzip, deflate");
    for (const auto& [name, value] : req_.headers) msg.set(name, value);
    if (req_.body) {
      msg.body() = *req_.body;
      msg.content_length(req_.body->size());
    }
    within(idleLimit_);
    auto ec = step(ioc_, [&](auto done) { http::async_write(stream_, msg, done); });
    if (ec) return why(ec, "write");
    return std::nullopt;
  }

  // Reads the reply; any stretch without a byte longer than the idle limit fails the exchange.
  // A reply whose body breaks off after its header keeps what was read.
  std::optional<std::string> receive(Response& reply) {
    const std::string overLimit =
        "reply body exceeds the limit of " + std::to_string(kBodyLimit) + " bytes";
    auto inflate = [](std::string& body, bool gzip) {
      std::optional<std::string> inflated = inflateBody(body, gzip, kBodyLimit);
      if (inflated) body = std::move(*inflated);
      return inflated.has_value();
    };
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    while (!parser.is_done()) {
      within(idleLimit_);
      auto ec =
          step(ioc_, [&](auto done) { http::async_read_some(stream_, buffer, parser, done); });
      if (!ec) continue;
      if (ec == http::error::body_limit) return overLimit;
      if (parser.is_header_done() && ec != beast::error::timeout) break;
      if (ec == http::error::end_of_stream) return "unexpected EOF";
      return why(ec, "read");
    }
    auto& res = parser.get();
    reply.code = static_cast<long>(res.result_int());
    std::string reason(res.reason());
    reply.status = std::to_string(reply.code) + (reason.empty() ? "" : " " + reason);
    reply.body = std::move(res.body());
    reply.retryAfter = std::string(res[http::field::retry_after]);
    std::string encoding(res[http::field::content_encoding]);
    for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (encoding == "gzip" || encoding == "x-gzip") {
      if (!inflate(reply.body, true)) return overLimit + " once decompressed";
    }
    if (encoding == "deflate" && !inflate(reply.body, false)) {
      return overLimit + " once decompressed";
    }
    return std::nullopt;
  }

  // The reply is complete: the session is marked shut down and the connection dropped at once,
  // without a close_notify exchange (a device that never answers one must not delay the next
  // request).
  void close() {
    SSL* ssl = stream_.native_handle();
    SSL_set_quiet_shutdown(ssl, 0);
    SSL_shutdown(ssl);
    boost::system::error_code ec;
    socket().socket().close(ec);
  }

  // The refused certificate of a failed handshake, with its cause.
  const std::optional<Error>& refusedCertificate() const { return refused_; }

 private:
  beast::tcp_stream& socket() { return beast::get_lowest_layer(stream_); }

  // The next wait may take `limit`, or what is left before the deadline when that is less.
  void within(std::chrono::seconds limit) {
    auto left = deadline_ - std::chrono::steady_clock::now();
    deadlineBinds_ = left <= limit;
    if (deadlineBinds_) {
      socket().expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          left > std::chrono::steady_clock::duration::zero()
              ? left
              : std::chrono::steady_clock::duration::zero()));
    } else {
      socket().expires_after(limit);
    }
  }

  // The cause of a failed step; a time-out at the deadline says so.
  std::string why(const boost::system::error_code& ec, const std::string& what) const {
    if (ec == beast::error::timeout && deadlineBinds_) {
      return what + ": the exchange ran past its deadline of " + std::to_string(totalSeconds_) +
             " s";
    }
    return describe(ec, what);
  }

  const Request& req_;
  const Connection& connection_;
  PeerCheck peer_;
  std::optional<Error> refused_;
  const std::chrono::seconds connectLimit_;
  const std::chrono::seconds idleLimit_;
  const long totalSeconds_;
  const std::chrono::steady_clock::time_point deadline_;
  bool deadlineBinds_ = false;  // the current wait ends at the deadline
  bool connecting_ = false;     // Stop may still cut the exchange short (this thread only)
  bool stopped_ = false;        // Stop cut it short
  asio::io_context ioc_;
  asio::ssl::context tls_;
  beast::ssl_stream<PromptStream> stream_;
};

}  // namespace

void SetExchangeLimits(ExchangeLimits limits) {
  connectSeconds = limits.connectSeconds;
  idleSeconds = limits.idleSeconds;
  totalSeconds = limits.totalSeconds;
}

ExchangeLimits GetExchangeLimits() {
  return {connectSeconds.load(), idleSeconds.load(), totalSeconds.load()};
}

long LongestExchangeSeconds() { return longestSeconds.load(); }

HttpResult DoHttp(const std::string& method, const std::string& url,
                  const std::optional<std::string>& body, const Headers& headers,
                  const Connection& connection) {
  auto& log = util::GetLoggerInstance();
  log.Println("[INFO] inside do http");

  std::variant<Request, Error> prepared = prepareRequest(method, url, body, headers);
  if (auto* refused = std::get_if<Error>(&prepared)) {
    log.Println("[INFO] error creating new request");
    return {std::nullopt, std::move(*refused), false, HttpResult::Step::Request};
  }

  auto fail = [&](const std::string& failure, HttpResult::Step step,
                  Error::Cause cause = Error::Cause::Other) -> HttpResult {
    log.Println("[INFO] error ");
    bool sent = step == HttpResult::Step::Send || step == HttpResult::Step::Receive;
    return {std::nullopt, Error{titleCase(method) + " \"" + url + "\": " + failure, cause}, sent,
            step};
  };
  // The connection's request_timeout bounds connecting and each wait (the deadline is never
  // shorter).
  ExchangeLimits limits = GetExchangeLimits();
  if (connection.timeoutSeconds > 0) {
    limits.connectSeconds = limits.idleSeconds = connection.timeoutSeconds;
    limits.totalSeconds = std::max(limits.totalSeconds, connection.timeoutSeconds);
  }
  noteDeadline(limits.totalSeconds);
  // The exchange's event loop, timers and socket each need a file descriptor; without one it
  // fails with that cause (nothing was sent).
  std::unique_ptr<Exchange> exchange;
  try {
    exchange = std::make_unique<Exchange>(std::get<Request>(prepared), connection, limits);
  } catch (const boost::system::system_error& e) {
    return fail(noDescriptor(e.code()), HttpResult::Step::Connect);
  } catch (const std::system_error& e) {
    return fail(
        noDescriptor(boost::system::error_code(e.code().value(), boost::system::system_category())),
        HttpResult::Step::Connect);
  } catch (const std::exception& e) {
    return fail(std::string("cannot set up the exchange: ") + e.what(), HttpResult::Step::Connect);
  }
  Response reply;
  // Whatever the HTTP or TLS library throws fails the exchange at the step it was in, never
  // escaping it: from the send step on, the request may have reached the device.
  HttpResult::Step at = HttpResult::Step::Connect;
  try {
    if (auto failure = exchange->connect()) {
      const auto& refused = exchange->refusedCertificate();
      return fail(*failure, HttpResult::Step::Connect,
                  refused ? refused->cause : Error::Cause::Other);
    }
    // From the first byte written on, the device may act on the request.
    at = HttpResult::Step::Send;
    if (auto failure = exchange->send()) return fail(*failure, HttpResult::Step::Send);
    at = HttpResult::Step::Receive;
    if (auto failure = exchange->receive(reply)) return fail(*failure, HttpResult::Step::Receive);
    exchange->close();
  } catch (const std::exception& e) {
    return fail(std::string("the exchange failed: ") + e.what(), at);
  }

  log.Println("[INFO] status -" + reply.status);
  return {std::move(reply), std::nullopt};
}

}  // namespace client
