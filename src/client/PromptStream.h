// PromptStream: the TCP stream under an exchange's TLS, made so that the device never waits on
// this side. Nagle's algorithm is off (TCP_NODELAY), so the TLS Finished and the request leave
// at once, and every read first re-arms quick acknowledgements (TCP_QUICKACK), so whatever the
// device sends is acknowledged at once instead of after the kernel's delayed-ACK timer (up to
// 40 ms on Linux). Without the second, a device whose web server keeps Nagle's algorithm on
// holds its reply until the session tickets it sent after the handshake, or the headers it wrote
// before the body, have been acknowledged. The kernel leaves quick-ACK mode on its own, so the
// option is set again before every read, the reads inside the TLS layer included.
// The stream also holds the exchange's CPU turn (client/CpuTurn.h): it is given up while a read
// or a write waits, and taken again before the TLS layer goes on with what arrived.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/beast/core/tcp_stream.hpp>
#include <utility>

#include "client/CpuTurn.h"

namespace client {

class PromptStream {
 public:
  using next_layer_type = boost::beast::tcp_stream;
  using executor_type = next_layer_type::executor_type;
  using lowest_layer_type = next_layer_type::socket_type;

  template <class Context>
  explicit PromptStream(Context& ctx) : next_(ctx) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  next_layer_type& next_layer() noexcept { return next_; }
  const next_layer_type& next_layer() const noexcept { return next_; }
  lowest_layer_type& lowest_layer() noexcept { return next_.socket(); }

  // Once connected: no Nagle on this side.
  void noDelay() { setOption(TCP_NODELAY); }

  CpuTurn& turn() noexcept { return turn_; }

  template <class Buffers, class Handler>
  auto async_read_some(const Buffers& buffers, Handler&& handler) {
    setOption(TCP_QUICKACK);
    turn_.release();
    return next_.async_read_some(buffers, resumed(std::forward<Handler>(handler)));
  }

  template <class Buffers, class Handler>
  auto async_write_some(const Buffers& buffers, Handler&& handler) {
    turn_.release();
    return next_.async_write_some(buffers, resumed(std::forward<Handler>(handler)));
  }

 private:
  // Best effort: a socket that refuses the option still works, only slower.
  void setOption(int option) {
    int one = 1;
    ::setsockopt(next_.socket().native_handle(), IPPROTO_TCP, option, &one, sizeof one);
  }

  // The handler, run once the exchange has its turn again.
  template <class Handler>
  auto resumed(Handler&& handler) {
    return [this, h = std::forward<Handler>(handler)](const boost::system::error_code& ec,
                                                      std::size_t n) mutable {
      turn_.acquire();
      std::move(h)(ec, n);
    };
  }

  next_layer_type next_;
  CpuTurn turn_;
};

}  // namespace client
