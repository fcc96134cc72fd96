// One exchange on its own connection, as DoHttp makes it (client/Http.h): the connection (name
// lookup, TCP, TLS handshake), the request, the reply, the close. Each step returns why it
// failed (the cause of the exchange's error), or nothing; the steps run in order and stop at the
// first failure. The socket is this exchange's own (client/PromptStream.h), with its own TLS
// session; OpenSSL drives it directly and Boost.Beast writes the request's header and parses
// the reply from plain buffers. No event loop, no thread: every wait is one poll() on the
// exchange's thread.
#pragma once

#include <openssl/ssl.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "client/Connection.h"
#include "client/Error.h"
#include "client/Http.h"
#include "client/PromptStream.h"
#include "client/Request.h"
#include "client/Tls.h"

namespace client {

class Exchange {
 public:
  Exchange(const Request& req, const Connection& connection, ExchangeLimits limits);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Looks the host up (an address is taken as it is), connects and shakes hands within the
  // connect limit. Terraform's Stop ends the wait for the connection or the handshake at once,
  // and no step starts after it (a name lookup cannot be cut short: it runs to its end, and
  // nothing follows it).
  std::optional<std::string> connect();
  // Writes the request: the Host, User-Agent and Accept-Encoding headers, the caller's headers
  // and the body, within the idle limit.
  std::optional<std::string> send();
  // Reads the reply; any stretch without a byte longer than the idle limit fails the exchange.
  // A reply whose body breaks off after its header keeps what was read.
  std::optional<std::string> receive(Response& reply);
  // The reply is complete: the session is marked shut down and the connection dropped at once,
  // without a close_notify exchange (a device that never answers one must not delay the next
  // request).
  void close();

  // The refused certificate of a failed handshake, with its cause.
  const std::optional<Error>& refusedCertificate() const { return refused_; }

 private:
  using Clock = std::chrono::steady_clock;

  std::optional<std::string> connectSteps();
  boost::system::error_code handshake();
  boost::system::error_code write(const char* data, size_t size);
  // Appends what the next TLS record brings.
  boost::system::error_code readSome(boost::beast::flat_buffer& into);
  // Waits for what an OpenSSL call that returned `rc` needs, or tells why it failed.
  boost::system::error_code settle(int rc, bool stoppable);
  boost::system::error_code failureOf(int sslError);

  // The next wait may take `limit`, or what is left before the deadline when that is less.
  void within(std::chrono::seconds limit);
  // The cause of a failed step; a time-out at the deadline says so.
  std::string why(const boost::system::error_code& ec, const std::string& what) const;

  const Request& req_;
  const Connection& connection_;
  PeerCheck peer_;
  std::optional<Error> refused_;
  const std::chrono::seconds connectLimit_;
  const std::chrono::seconds idleLimit_;
  const long totalSeconds_;
  const Clock::time_point deadline_;
  Clock::time_point expiry_;    // the current wait ends here
  bool deadlineBinds_ = false;  // the current wait ends at the deadline
  PromptStream stream_;
  SSL* ssl_ = nullptr;
};

}  // namespace client
