/*
 * Prepares the place where the plugin listens, either a Unix socket in a fresh private directory
 * or a TCP port on loopback, and cleans it up. A Listener only describes the place: UnixListener
 * or TcpListener fills it, Listen opens the socket and may correct the port in it, and
 * RemoveListener deletes what lies on disk. ApplySocketGroup has to come after Listen, because the
 * socket file exists only once it is bound.
 */
#include "tfplugin/Listener.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tfplugin {

namespace {

constexpr const char* kSocketName = "plugin.sock";

std::optional<int> parsePort(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  std::string_view s(text);
  int port = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), port);
  // The whole text must be a number, so "80x" is refused; 0 passes and callers decide what it
  // means.
  if (ec != std::errc() || end != s.data() + s.size() || port < 0 || port > 65535)
    return std::nullopt;
  return port;
}

std::optional<gid_t> groupId(const std::string& group) {
  // An all-digit name is taken as a group id without a lookup; "1000" needs no entry in the group
  // database.
  bool numeric = !group.empty();
  for (char c : group) numeric = numeric && c >= '0' && c <= '9';
  if (numeric) return static_cast<gid_t>(std::strtoul(group.c_str(), nullptr, 10));
  char buf[4096];
  struct group g {};
  struct group* found = nullptr;
  if (::getgrnam_r(group.c_str(), &g, buf, sizeof buf, &found) == 0 && found) return g.gr_gid;
  return std::nullopt;
}

}  // namespace

std::optional<Listener> UnixListener(std::string* error) {
  const char* configured = std::getenv("PLUGIN_UNIX_SOCKET_DIR");
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (configured && *configured) ? configured : (tmp && *tmp) ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();

  std::string dirTemplate = base + "/plugin-XXXXXX";
  std::string socketPath = dirTemplate + "/" + kSocketName;
  // Checked before anything is created. mkdtemp swaps the six X's for as many characters, so the
  // length holds: "/tmp" gives 30. The comparison is >= because the terminating null needs room
  // too.
  if (socketPath.size() >= sizeof(sockaddr_un{}.sun_path)) {
    if (error) *error = "socket path under " + base + " too long for a unix socket";
    return std::nullopt;
  }
  if (::mkdtemp(dirTemplate.data()) == nullptr) {  // mode 0700
    if (error)
      *error = "cannot create a socket directory under " + base + ": " + std::strerror(errno);
    return std::nullopt;
  }
  Listener l;
  l.network = "unix";
  l.socketDir = dirTemplate;
  // Built anew, since mkdtemp has written the real name into dirTemplate while socketPath still
  // holds the X's.
  l.address = dirTemplate + "/" + kSocketName;
  return l;
}

bool ApplySocketGroup(const Listener& listener, std::string* error) {
  const char* group = std::getenv("PLUGIN_UNIX_SOCKET_GROUP");
  if (listener.network != "unix" || group == nullptr || *group == '\0') return true;
  auto gid = groupId(group);
  if (!gid) {
    if (error) *error = std::string("unknown group \"") + group + "\" in PLUGIN_UNIX_SOCKET_GROUP";
    return false;
  }
  // A uid of -1 leaves the owner unchanged. On each path the group is set before the mode, so the
  // group bits are never opened to the previous group.
  if (::chown(listener.socketDir.c_str(), static_cast<uid_t>(-1), *gid) != 0 ||
      ::chmod(listener.socketDir.c_str(), 0750) != 0 ||
      ::chown(listener.address.c_str(), static_cast<uid_t>(-1), *gid) != 0 ||
      ::chmod(listener.address.c_str(), 0660) != 0) {
    if (error)
      *error =
          std::string("cannot give the socket to group ") + group + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<int> TcpPorts(const char* minPort, const char* maxPort) {
  auto lo = parsePort(minPort);
  auto hi = parsePort(maxPort);
  // A missing, malformed or reversed range falls back to the single port 0, which lets the kernel
  // choose. "10000" and "10002" give 10000, 10001 and 10002.
  if (!lo || !hi || *lo == 0 || *lo > *hi) return {0};
  std::vector<int> ports;
  ports.reserve(static_cast<size_t>(*hi - *lo + 1));
  for (int p = *lo; p <= *hi; ++p) ports.push_back(p);
  return ports;
}

int Listen(Listener& where, std::string* error) {
  bool tcp = where.network == "tcp";
  int fd = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool bound = false;
  int port = 0;
  if (fd >= 0 && tcp) {
    port = parsePort(where.address.substr(where.address.rfind(':') + 1).c_str()).value_or(0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // accepted sockets inherit it
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  } else if (fd >= 0 && where.address.size() < sizeof(sockaddr_un{}.sun_path)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, where.address.c_str(), where.address.size() + 1);
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  if (!bound || ::listen(fd, SOMAXCONN) != 0) {
    if (fd >= 0) ::close(fd);
    if (error) *error = "cannot listen on " + where.address;
    return -1;
  }
  if (tcp && port == 0) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      where = TcpListener(ntohs(addr.sin_port));
  }
  return fd;
}

Listener TcpListener(int port) {
  Listener l;
  l.network = "tcp";
  l.address = "127.0.0.1:" + std::to_string(port);
  return l;
}

void RemoveListener(const Listener& listener) {
  // Only a Unix listener leaves files behind. The socket goes first, since rmdir removes only an
  // empty directory.
  if (listener.network != "unix") return;
  ::unlink(listener.address.c_str());
  ::rmdir(listener.socketDir.c_str());
}

}  // namespace tfplugin
