// The addresses an exchange connects to. An address (IPv4, or IPv6 with its zone, if any) is
// taken as it is, without the system's resolver; a name is looked up with it (getaddrinfo, on
// the calling thread: its time is not bounded, and nothing can cut it short). No proxy is ever
// consulted. Pure functions, safe on any thread.
#pragma once

#include <sys/socket.h>

#include <boost/system/error_code.hpp>
#include <optional>
#include <string>
#include <vector>

namespace client {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// `host` and `port` as an address to connect to, when `host` is an address; nothing otherwise.
std::optional<SocketAddress> numericAddress(const std::string& host, const std::string& port);

// The addresses of a name, in the resolver's order; the resolver's failure as Boost.Asio names
// it ("Host not found (authoritative)") otherwise.
boost::system::error_code lookUp(const std::string& host, const std::string& port,
                                 std::vector<SocketAddress>& found);

}  // namespace client
