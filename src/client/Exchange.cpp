/*
 * Carries one HTTPS request and its reply by driving an OpenSSL session over the exchange's own
 * stream. The handshake, write and readSome share one pattern: try the OpenSSL call, pass its
 * return code to settle, and try again once settle has waited without an error. Those waits end at
 * expiry_, which within sets, so a step calls within before its first wait. within also records
 * whether the overall deadline was the nearer limit, and why uses that to word a time-out.
 */
#include "client/Exchange.h"

#include <openssl/err.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <vector>

#include "client/Inflate.h"
#include "client/NameLookup.h"
#include "client/Stop.h"

namespace client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::system::error_code;

constexpr size_t kBodyLimit = kReplyBodyLimit;  // a larger reply is refused, not buffered
// A body up to this size leaves in the request's first TLS record, with the header.
constexpr size_t kJoinedBody = 16 * 1024 - 1024;
constexpr size_t kReadSize = 16 * 1024 + 256;  // a TLS record's plaintext, and some

// Returned by connect and connectSteps alone, before anything of the request is written, so its
// last words hold.
const char* const kStopped =
    "the provider is stopping (Terraform asked it to stop, the process was sent SIGTERM, or "
    "Terraform is gone), so the request was not sent";

// Covers the process's own limit and the system-wide one. Another address would need a descriptor
// too, so connectSteps stops trying when this is true.
bool outOfDescriptors(const error_code& ec) {
  return ec == asio::error::no_descriptors ||
         ec == boost::system::errc::too_many_files_open_in_system;
}

std::string describe(const error_code& ec, const std::string& what) {
  if (ec == beast::error::timeout) return what + ": i/o timeout";
  return what + ": " + ec.message();
}

// The request line and header fields, as Boost.Beast writes them.
std::string requestHead(const Request& req) {
  http::request<http::empty_body> msg{http::string_to_verb(req.method), req.url.target, 11};
  // A method outside Beast's list parses as unknown; its text is then set as it stands.
  if (msg.method() == http::verb::unknown) msg.method_string(req.method);
  msg.set(http::field::host, req.url.hostHeader);
  msg.set(http::field::user_agent, "terraform-provider-ferrox/0.1.0");
  msg.set(http::field::accept_encoding, "gzip, deflate");
  // set replaces a field of the same name, so a caller's header overrides the three defaults
  // above, and the last of two equal names wins. Content-Length comes afterwards and overrides the
  // caller's.
  for (const auto& [name, value] : req.headers) msg.set(name, value);
  // An empty body still sends "Content-Length: 0"; an absent one sends no such field.
  if (req.body) msg.content_length(req.body->size());
  http::request_serializer<http::empty_body> sr{msg};
  sr.split(true);
  std::string out;
  beast::error_code ec;
  while (!ec && !sr.is_header_done()) {
    sr.next(ec, [&](beast::error_code&, const auto& buffers) {
      for (auto b : beast::buffers_range_ref(buffers)) {
        out.append(static_cast<const char*>(b.data()), b.size());
      }
      // Without this the serializer would offer the same bytes again and the loop would not end.
      sr.consume(beast::buffer_bytes(buffers));
    });
  }
  return out;
}

}  // namespace

// The deadline starts at construction, so the name lookup counts against it. The request and
// connection are kept by reference and must outlive the exchange.
Exchange::Exchange(const Request& req, const Connection& connection, ExchangeLimits limits)
    : req_(req),
      connection_(connection),
      connectLimit_(std::chrono::seconds(limits.connectSeconds)),
      idleLimit_(std::chrono::seconds(limits.idleSeconds)),
      totalSeconds_(limits.totalSeconds),
      deadline_(Clock::now() + std::chrono::seconds(limits.totalSeconds)) {}

Exchange::~Exchange() {
  if (ssl_) SSL_free(ssl_);  // frees the stream's BIO; the stream closes the socket after it
}

std::optional<std::string> Exchange::connect() {
  if (ExchangesStopped()) return kStopped;
  std::optional<std::string> failure = connectSteps();
  if (!failure && ExchangesStopped()) return kStopped;  // nothing is sent after a Stop
  return failure;
}

std::optional<std::string> Exchange::connectSteps() {
  CpuTurn& turn = stream_.turn();
  turn.acquire();
  const std::string& host = req_.url.host;
  SSL_CTX* ctx = sharedClientContext(connection_);
  ssl_ = ctx ? SSL_new(ctx) : nullptr;
  if (ctx) SSL_CTX_free(ctx);  // the session holds its own reference
  BIO* bio = ssl_ ? stream_.bio() : nullptr;
  if (!bio) {
    error_code ec(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category());
    return "cannot set up the exchange: " + ec.message();
  }
  // Passing the same BIO for both directions hands over a single reference, which SSL_free later
  // releases.
  SSL_set_bio(ssl_, bio, bio);
  // OpenSSL reads what has arrived at once, not a record's header and then its body.
  SSL_set_read_ahead(ssl_, 1);
  // A write may finish with part of the data, which write's loop handles, and a retry may pass a
  // buffer at another address.
  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_set_connect_state(ssl_);
  // When the name check cannot be set up, nothing is sent rather than trusting any
  // certificate of the chain.
  if (!expectPeerName(ssl_, host, connection_, peer_)) {
    return "tls: cannot check the certificate for " + host;
  }

  std::vector<SocketAddress> addresses;
  if (std::optional<SocketAddress> literal = numericAddress(host, req_.url.port)) {
    addresses.push_back(*literal);
  } else {
    // The lookup blocks, so the turn is given up for its duration and taken back before any
    // further work.
    turn.release();
    error_code ec = lookUp(host, req_.url.port, addresses);
    turn.acquire();
    if (ec) return "dial tcp: lookup " + host + ": " + ec.message();
  }
  // A Stop that came between two steps ends the exchange before the next one.
  if (ExchangesStopped()) return kStopped;
  within(connectLimit_);  // bounds the connection and the handshake together
  const std::string dial = "dial tcp " + req_.url.hostHeader;
  error_code ec;
  // The addresses share one expiry_: with the default 30 s, a first address that takes 20 s to
  // fail leaves 10 s for the next. If all fail, the last error is reported. The list is not empty
  // here, because lookUp turns an empty result into an error.
  for (const SocketAddress& address : addresses) {
    ec = stream_.connect(address.get(), address.length, expiry_, true);
    if (!ec || ec == asio::error::operation_aborted || outOfDescriptors(ec)) break;
  }
  if (ec == asio::error::operation_aborted) return kStopped;
  if (outOfDescriptors(ec)) {
    return dial + ": no file descriptor left for the connection (the open-file limit is reached: " +
           ec.message() + ")";
  }
  if (ec) return why(ec, dial);
  if (ExchangesStopped()) return kStopped;
  stream_.noDelay();
  ec = handshake();
  if (ec == asio::error::operation_aborted) return kStopped;
  if (ec) {
    // A refused certificate explains more than OpenSSL's handshake error, so it takes precedence;
    // DoHttp reads its cause through refusedCertificate.
    refused_ = certificateFailure(ssl_, peer_);
    return refused_ ? refused_->message : why(ec, "tls handshake");
  }
  return std::nullopt;
}

error_code Exchange::handshake() {
  for (;;) {
    // SSL_get_error also looks at the thread's error queue, so an entry left by earlier work could
    // make a plain "wait and retry" look like a failure.
    ERR_clear_error();
    int rc = SSL_connect(ssl_);
    if (rc == 1) return {};
    // Stoppable, unlike the waits in write and readSome: once the request is being sent, a Stop
    // does not cut the exchange off.
    if (error_code ec = settle(rc, true)) return ec;
  }
}

std::optional<std::string> Exchange::send() {
  std::string head = requestHead(req_);
  const std::string* body = req_.body ? &*req_.body : nullptr;
  // The limit of 15360 bytes covers head and body together: a 400-byte head takes a body of up to
  // 14960 bytes along, and a longer one gets its own write.
  if (body && head.size() + body->size() <= kJoinedBody) {
    head += *body;
    body = nullptr;
  }
  // Set once, so the head and the body share a single idle limit.
  within(idleLimit_);
  error_code ec = write(head.data(), head.size());
  if (!ec && body) ec = write(body->data(), body->size());
  if (ec) return why(ec, "write");
  return std::nullopt;
}

std::optional<std::string> Exchange::receive(Response& reply) {
  const std::string overLimit =
      "reply body exceeds the limit of " + std::to_string(kBodyLimit) + " bytes";
  // False means the output passed the limit, and nothing else; damaged data still yields what
  // could be inflated.
  auto inflate = [](std::string& body, bool gzip) {
    std::optional<std::string> inflated = inflateBody(body, gzip, kBodyLimit);
    if (inflated) body = std::move(*inflated);
    return inflated.has_value();
  };
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Counts the bytes as received, still compressed; inflateBody applies the same limit to the
  // output.
  parser.body_limit(kBodyLimit);
  parser.eager(true);
  while (!parser.is_done()) {
    // Renewed before each read, so a slow reply may outlast the idle limit but not the deadline.
    within(idleLimit_);
    error_code ec = readSome(buffer);
    if (ec == asio::error::eof) {
      // The device closed the session: the end of a body that runs to the end of the
      // connection, or of a reply cut short.
      if (parser.got_some()) {
        ec = {};
        // Completes a body that has no declared length, and sets an error when more was due.
        parser.put_eof(ec);
      } else {
        ec = http::error::end_of_stream;
      }
    } else {
      while (!ec && buffer.size() > 0 && !parser.is_done()) {
        size_t used = parser.put(buffer.data(), ec);
        buffer.consume(used);
        // The parser lacks a whole element; the unconsumed bytes stay in the buffer and the next
        // read appends to them.
        if (ec == http::error::need_more) {
          ec = {};
          break;
        }
        if (used == 0) break;
      }
    }
    if (!ec) continue;
    if (ec == http::error::body_limit) return overLimit;
    // Keeps a reply cut short after its header, whatever the error, except a time-out, which fails
    // the exchange even with part of the body read.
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
  // Coding names ignore case. The cast to unsigned char matters because tolower is undefined for
  // negative values.
  for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (encoding == "gzip" || encoding == "x-gzip") {
    if (!inflate(reply.body, true)) return overLimit + " once decompressed";
  }
  if (encoding == "deflate" && !inflate(reply.body, false)) {
    return overLimit + " once decompressed";
  }
  return std::nullopt;
}

void Exchange::close() {
  if (ssl_) SSL_set_shutdown(ssl_, SSL_SENT_SHUTDOWN);
  stream_.close();
}

error_code Exchange::write(const char* data, size_t size) {
  while (size > 0) {
    ERR_clear_error();
    size_t n = 0;
    int rc = SSL_write_ex(ssl_, data, size, &n);
    if (rc == 1) {
      data += n;
      size -= n;
      continue;
    }
    if (error_code ec = settle(rc, false)) return ec;
  }
  return {};
}

error_code Exchange::readSome(beast::flat_buffer& into) {
  // The space stays valid across retries, since nothing else touches the buffer before commit.
  auto space = into.prepare(kReadSize);
  for (;;) {
    ERR_clear_error();
    size_t n = 0;
    int rc = SSL_read_ex(ssl_, space.data(), space.size(), &n);
    if (rc == 1) {
      into.commit(n);
      return {};
    }
    if (error_code ec = settle(rc, false)) return ec;
  }
}

error_code Exchange::settle(int rc, bool stoppable) {
  int sslError = SSL_get_error(ssl_, rc);
  if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE) {
    return failureOf(sslError);
  }
  // The direction comes from OpenSSL, not from the caller: a TLS read may have to wait for
  // writing, and the reverse.
  switch (stream_.wait(sslError == SSL_ERROR_WANT_WRITE, expiry_, stoppable)) {
    case PromptStream::Waited::Ready:
      return {};
    case PromptStream::Waited::TimedOut:
      return beast::error::timeout;
    case PromptStream::Waited::Stopped:
      break;
  }
  // Serves as the mark of a Stop, which connectSteps turns into kStopped.
  return asio::error::operation_aborted;
}

// As Boost.Asio's TLS stream names the failures: the end of the connection without the
// device's close_notify is "stream truncated", a socket's failure its system error, and a TLS
// failure OpenSSL's first error.
error_code Exchange::failureOf(int sslError) {
  if (sslError == SSL_ERROR_ZERO_RETURN) return asio::error::eof;
  if (sslError == SSL_ERROR_SYSCALL && stream_.lastErrno() != 0) {
    return {stream_.lastErrno(), boost::system::system_category()};
  }
  if (stream_.ended()) {
    if (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) return asio::error::eof;
    return asio::ssl::error::stream_truncated;
  }
  // The queue was cleared before the call, so its first entry belongs to this failure.
  unsigned long code = ERR_get_error();
  if (code != 0) return {static_cast<int>(code), asio::error::get_ssl_category()};
  return asio::ssl::error::unspecified_system_error;
}

void Exchange::within(std::chrono::seconds limit) {
  const Clock::time_point now = Clock::now();
  // With limits of 60 s idle and 120 s in all, a wait begun at 50 s ends at 110 s; one begun at 80
  // s has 40 s left, so the deadline binds and it ends at 120 s.
  deadlineBinds_ = deadline_ - now <= limit;
  expiry_ = deadlineBinds_ ? deadline_ : now + limit;
}

std::string Exchange::why(const error_code& ec, const std::string& what) const {
  if (ec == beast::error::timeout && deadlineBinds_) {
    return what + ": the exchange ran past its deadline of " + std::to_string(totalSeconds_) + " s";
  }
  return describe(ec, what);
}

}  // namespace client
