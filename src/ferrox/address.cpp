#include "ferrox/address.h"

#include <boost/asio/ip/address.hpp>
#include <cctype>

#include "client/Request.h"

namespace ferrox {
namespace {

constexpr const char* kForms =
    "Give the device's name or IP address, optionally with a port, for example 10.0.0.1, "
    "device.example.com:8443 or [2001:db8::1]:8443.";

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

DeviceAddress refuse(const std::string& address, const std::string& why) {
  return {"", client::Error{"The address \"" + address + "\" " + why + " " + kForms}};
}

}  // namespace

DeviceAddress deviceAddress(const std::string& address) {
  std::string host = address;
  if (startsWithNoCase(host, "http://")) {
    return refuse(address,
                  "uses http://, but the device's API is served over HTTPS only (https:// or no "
                  "scheme at all).");
  }
  if (startsWithNoCase(host, "https://")) {
    host.erase(0, 8);
  } else if (host.find("://") != std::string::npos) {
    return refuse(address, "has a scheme other than https://.");
  }
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.find_first_of("/?#@") != std::string::npos) {
    return refuse(address, "holds more than a host and a port (a path, a query or a user).");
  }
  // A bare IPv6 address is put in brackets, so that its colons are not read as a port.
  boost::system::error_code ec;
  boost::asio::ip::make_address_v6(host, ec);
  if (!ec) host = "[" + host + "]";
  if (host.empty() || !client::parseUrl("https://" + host + "/")) {
    return refuse(address, "is not a host name or an IP address with an optional port.");
  }
  return {host, std::nullopt};
}

}  // namespace ferrox
