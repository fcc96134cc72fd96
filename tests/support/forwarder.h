// A TCP forwarder on 127.0.0.1 in front of a device simulator, for the faults that happen before
// any request is read: after a given number of connections it refuses every later one (its
// listening socket closes, so connecting fails with "connection refused"), or sends them to
// another backend (a device whose certificate names another host). Each connection is one
// exchange of the provider, so the count picks the exchange that meets the fault.
// Runs its own threads; the control calls are for the test's main thread.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class Forwarder {
 public:
  explicit Forwarder(int backendPort);
  ~Forwarder();
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;

  int port() const { return port_; }
  std::string address() const;  // "127.0.0.1:PORT"

  // After `connections` more connections have been forwarded, refuse every later one.
  void refuseAfter(int connections);
  // After `connections` more connections, forward every later one to `otherPort`.
  void divertAfter(int connections, int otherPort);
  // After `connections` more connections, accept every later one but never answer it (a device
  // that stalls in the TLS handshake).
  void stallAfter(int connections);
  // Forward everything to the backend again (listening again if it had stopped).
  void reset();
  // Connections accepted so far.
  int accepted() const { return accepted_.load(); }

 private:
  void listen();
  void acceptLoop();
  void pump(int from, int to);

  int backend_;
  int port_ = 0;
  std::atomic<int> listenFd_{-1};
  std::atomic<int> accepted_{0};
  std::atomic<int> limit_{-1};  // accepted count at which the fault starts; -1 none
  std::atomic<bool> refuse_{false};
  std::atomic<bool> stall_{false};
  std::atomic<int> divertPort_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<std::thread> threads_;
  std::vector<int> fds_;
  std::thread acceptor_;
};

}  // namespace testsupport
