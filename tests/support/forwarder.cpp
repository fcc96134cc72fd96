/*
 * One thread accepts loopback connections and joins each served one to a new backend connection
 * through two pump threads, one per direction. The control calls store a limit and a mode in
 * atomics, and the accept loop compares each connection's running number with them. The listening
 * descriptor is taken by atomic exchange, so just one thread closes it. Sockets and pump threads
 * are collected under a mutex and released in the destructor.
 */
#include "support/forwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Forwarder::Forwarder(int backendPort) : backend_(backendPort) {
  // Listening comes first so that port_ is known before the constructor returns.
  listen();
  acceptor_ = std::thread([this] { acceptLoop(); });
}

Forwarder::~Forwarder() {
  stopping_ = true;
  int fd = listenFd_.exchange(-1);
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
  // The acceptor is joined first because it adds to threads_ and fds_. Shutting the sockets down
  // then wakes pumps blocked in read, and closing waits for their join so no pump uses a reused
  // descriptor number.
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int c : fds_) ::shutdown(c, SHUT_RDWR);
  }
  for (auto& t : threads_) t.join();
  for (int c : fds_) ::close(c);
}

std::string Forwarder::address() const { return "127.0.0.1:" + std::to_string(port_); }

void Forwarder::listen() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("forwarder: no socket");
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("forwarder: cannot listen on port " + std::to_string(port_));
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // The first call binds port 0 and stores the port the system picked, so a later reset() listens
  // on the same one.
  port_ = ntohs(a.sin_port);
  listenFd_ = fd;
}

void Forwarder::refuseAfter(int connections) {
  refuse_ = true;
  // The limit is an absolute count: with 3 accepted, refuseAfter(2) sets 5, and connection 5 is
  // the last served.
  limit_ = accepted_ + connections;
  // With zero, no further connection would come to make the accept loop close the socket.
  if (connections == 0) {
    int fd = listenFd_.exchange(-1);
    if (fd >= 0) ::close(fd);
  }
}

void Forwarder::stallAfter(int connections) {
  refuse_ = false;
  stall_ = true;
  limit_ = accepted_ + connections;
}

void Forwarder::divertAfter(int connections, int otherPort) {
  refuse_ = false;
  stall_ = false;
  divertPort_ = otherPort;
  limit_ = accepted_ + connections;
}

void Forwarder::reset() {
  limit_ = -1;
  refuse_ = false;
  stall_ = false;
  divertPort_ = 0;
  if (listenFd_ < 0) listen();
}

void Forwarder::acceptLoop() {
  while (!stopping_) {
    int lfd = listenFd_.load();
    if (lfd < 0) {
      ::usleep(2000);
      continue;
    }
    pollfd p{lfd, POLLIN, 0};
    // The 20 ms timeout lets the loop notice stopping_ or a replaced listening socket.
    if (::poll(&p, 1, 20) <= 0) continue;
    int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    int n = ++accepted_;
    int limit = limit_.load();
    int target = backend_;
    if (limit >= 0 && n > limit && divertPort_ > 0) target = divertPort_;
    // Refusing: the connection that reaches the limit is the last one served; the listening
    // socket closes behind it, so the next connect is refused by the system.
    if (limit >= 0 && refuse_ && n >= limit) {
      int fd = listenFd_.exchange(-1);
      if (fd >= 0) ::close(fd);
      if (n > limit) {
        ::close(c);
        continue;
      }
    }
    if (limit >= 0 && stall_ && n > limit) {
      std::lock_guard<std::mutex> lock(mu_);
      fds_.push_back(c);  // held open, never read: closed when the forwarder ends
      continue;
    }
    int b = connectTo(target);
    if (b < 0) {
      ::close(c);
      continue;
    }
    std::lock_guard<std::mutex> lock(mu_);
    fds_.push_back(c);
    fds_.push_back(b);
    threads_.emplace_back([this, c, b] { pump(c, b); });
    threads_.emplace_back([this, c, b] { pump(b, c); });
  }
}

// Copies one direction until end of stream or an error, resending the rest after a partial send.
// It then passes the end on as a half-close, so the opposite pump can still deliver a reply.
void Forwarder::pump(int from, int to) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::send(to, buf + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
      if (w <= 0) {
        n = -1;
        break;
      }
      off += w;
    }
    if (n < 0) break;
  }
  ::shutdown(to, SHUT_WR);
  ::shutdown(from, SHUT_RD);
}

}  // namespace testsupport
