/*
 * Turns a host and port into socket addresses ready for connecting. numericAddress handles a
 * literal IPv4 or IPv6 address without the resolver and returns nothing for a name; lookUp then
 * asks getaddrinfo and copies each result, so no resolver memory outlives the call.
 */
#include "client/NameLookup.h"

#include <netdb.h>
#include <netinet/in.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cerrno>
#include <cstring>

namespace client {
namespace {

// getaddrinfo's failures as Boost.Asio's resolver reports them.
boost::system::error_code lookupError(int error) {
  namespace e = boost::asio::error;
  switch (error) {
    case EAI_AGAIN:
      return e::host_not_found_try_again;
    case EAI_BADFLAGS:
      return e::invalid_argument;
    case EAI_FAIL:
      return e::no_recovery;
    case EAI_FAMILY:
      return e::address_family_not_supported;
    case EAI_MEMORY:
      return e::no_memory;
    case EAI_NONAME:
#if defined(EAI_ADDRFAMILY)
    case EAI_ADDRFAMILY:
#endif
#if defined(EAI_NODATA) && (EAI_NODATA != EAI_NONAME)
    // Compiled only where the value differs from EAI_NONAME, because two equal case labels are an
    // error.
    case EAI_NODATA:
#endif
      return e::host_not_found;
    case EAI_SERVICE:
      return e::service_not_found;
    case EAI_SOCKTYPE:
      return e::socket_type_not_supported;
    default:  // EAI_SYSTEM
      return {errno, boost::system::system_category()};
  }
}

}  // namespace

std::optional<SocketAddress> numericAddress(const std::string& host, const std::string& port) {
  boost::system::error_code ec;
  boost::asio::ip::address address = boost::asio::ip::make_address(host, ec);
  if (ec) return std::nullopt;
  // The port must be decimal text no greater than 65535: stoul throws on text without a number,
  // and the cast keeps 16 bits.
  boost::asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(std::stoul(port)));
  SocketAddress out;
  out.length = static_cast<socklen_t>(endpoint.size());
  std::memcpy(&out.storage, endpoint.data(), out.length);
  return out;
}

boost::system::error_code lookUp(const std::string& host, const std::string& port,
                                 std::vector<SocketAddress>& found) {
  addrinfo hints{};
  // Asks for IPv4 and IPv6 alike; fixing the socket type and protocol avoids repeated entries for
  // one address.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  // lookupError reads errno for EAI_SYSTEM, so a value from earlier work must not linger.
  errno = 0;
  int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) return lookupError(rc);
  for (addrinfo* a = list; a; a = a->ai_next) {
    // An address too large for the storage is skipped, as copying it would overrun.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress one;
    one.length = a->ai_addrlen;
    std::memcpy(&one.storage, a->ai_addr, a->ai_addrlen);
    found.push_back(one);
  }
  ::freeaddrinfo(list);
  if (found.empty()) return boost::asio::error::host_not_found;
  return {};
}

}  // namespace client
