// Where the plugin listens: a unix socket in a fresh private directory (under
// PLUGIN_UNIX_SOCKET_DIR, else TMPDIR, else /tmp), or, when no socket path can be made, TCP on
// 127.0.0.1 within the host's port range. Never any other address.
// Functions are safe from any thread; a Listener value is owned by Serve.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tfplugin {

struct Listener {
  std::string network;    // "unix" or "tcp" (handshake field 3)
  std::string address;    // socket path or 127.0.0.1:PORT (handshake field 4)
  std::string socketDir;  // the private directory of the socket ("" for TCP)
};

// Makes the private directory and names the socket in it; nullopt (with `error`) when no
// directory is usable or the path would not fit a socket address.
std::optional<Listener> UnixListener(std::string* error);

// Binds the listener's address and listens on it (close-on-exec, non-blocking): the listening
// descriptor, or -1 with `error` ("cannot listen on ADDRESS"). A TCP listener on port 0 is
// given the port the system chose; TCP connections accepted from it have Nagle's algorithm off.
int Listen(Listener& where, std::string* error);

// Once the socket is bound: applies PLUGIN_UNIX_SOCKET_GROUP (group ownership, 0660)
// when it is set. Returns false (with `error`) when the group cannot be applied.
bool ApplySocketGroup(const Listener& listener, std::string* error);

// The TCP ports to try, in order: PLUGIN_MIN_PORT..PLUGIN_MAX_PORT, or {0} (any free port)
// when the host gives no usable range.
std::vector<int> TcpPorts(const char* minPort, const char* maxPort);

Listener TcpListener(int port);

// Removes the socket file and its directory (nothing for TCP).
void RemoveListener(const Listener& listener);

}  // namespace tfplugin
