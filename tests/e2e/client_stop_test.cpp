// Terraform's Stop ends the waits of exchanges that have not sent their request: a connection
// the device never accepts, a TLS handshake it never answers, a login another operation is
// waiting for, the pause before a retry. Each ends at the Stop with nothing (more) sent, not
// when its limit runs out (the limits here are the release plugin's, a minute and more). Each
// case runs in a child process, since a Stop holds for the whole process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/Http.h"
#include "client/Retry.h"
#include "client/Session.h"
#include "client/Stop.h"
#include "support/channels.h"
#include "support/forwarder.h"
#include "support/simulator.h"

namespace {

using testsupport::Forwarder;
using testsupport::Simulator;

const char* const kStopped = "the provider is stopping";

// A loopback listener that never accepts, with its queue filled: a connection to it waits for
// the device's answer to its first packet.
class FullListener {
 public:
  FullListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 3; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fill_.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the queue fills
  }
  ~FullListener() {
    for (int c : fill_) ::close(c);
    ::close(fd_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fill_;
};

// Runs `wait` on a thread, lets it reach its wait (`reached` says when), stops the exchanges
// and collects it.
template <class Result>
Result stopWhile(const std::function<Result()>& wait, const std::function<bool()>& reached) {
  Result result{};
  std::thread waiting([&] { result = wait(); });
  for (int i = 0; i < 500 && !reached(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well inside the wait
  client::StopExchanges();
  waiting.join();
  return result;
}

// 0 when the exchange failed with the Stop's cause and nothing was sent.
int stoppedUnsent(const client::HttpResult& r) {
  if (!r.err) return 1;
  std::printf("%s\n", r.err->message.c_str());
  return r.err->message.find(kStopped) != std::string::npos && !r.sent ? 0 : 2;
}

class ClientStopE2E : public testing::Test {
 protected:
  std::string auth() const { return "Q42 " + testsupport::SimulatorOptions{}.signature; }
  std::string url(const std::string& address, const std::string& path) const {
    return "https://" + address + path;
  }
  // Runs `body` in a child that trusts the simulator's CA.
  void inChild(const std::function<int()>& body) {
    const std::string ca = sim.caFile();
    testsupport::Channels got = testsupport::captureChannels([&] {
      setenv("SSL_CERT_FILE", ca.c_str(), 1);
      return body();
    });
    EXPECT_EQ(got.exitCode, 0) << got.all();
  }
  Simulator sim;
};

TEST_F(ClientStopE2E, StopEndsAConnectionTheDeviceNeverAccepts) {
  inChild([&] {
    FullListener device;
    client::HttpResult r = stopWhile<client::HttpResult>(
        [&] {
          return client::DoHttp("GET", url(device.address(), "/devcfg/v3/slb/server"), std::nullopt,
                                {{"Authorization", auth()}});
        },
        [] { return true; });
    return stoppedUnsent(r);
  });
}

TEST_F(ClientStopE2E, StopEndsATlsHandshakeTheDeviceNeverAnswers) {
  inChild([&] {
    Forwarder device(sim.port());
    device.stallAfter(0);
    client::HttpResult r = stopWhile<client::HttpResult>(
        [&] {
          return client::DoHttp("GET", url(device.address(), "/devcfg/v3/slb/server"), std::nullopt,
                                {{"Authorization", auth()}});
        },
        [&] { return device.accepted() == 1; });
    return stoppedUnsent(r) + (sim.requests().empty() ? 0 : 4);
  });
}

// Two operations saw their session expire: one logs in again (its login stalls in the TLS
// handshake), the other waits for that login. The Stop ends the login, and so both waits.
TEST_F(ClientStopE2E, StopEndsTheWaitForALogin) {
  inChild([&] {
    Forwarder device(sim.port());
    device.stallAfter(0);
    std::optional<client::HttpResult> login;
    client::Session session("Q42 expired", [&]() -> std::optional<std::string> {
      login = client::DoHttp("POST", url(device.address(), "/devcfg/v3/auth"),
                             std::string(R"({"credentials":{"username":"admin"}})"), {});
      return std::nullopt;
    });
    std::optional<std::string> other;
    std::thread second([&] {
      while (device.accepted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      other = session.renew("Q42 expired");  // waits for the first one's login
    });
    std::optional<std::string> first = stopWhile<std::optional<std::string>>(
        [&] { return session.renew("Q42 expired"); }, [&] { return device.accepted() == 1; });
    second.join();
    if (first || other || session.renewals() != 1 || !login) return 1;
    return stoppedUnsent(*login);
  });
}

// A GET answered 503 with Retry-After: 30 waits before its retry; the Stop ends the wait, and
// the answer is the 503 (nothing more is sent).
TEST_F(ClientStopE2E, StopEndsTheWaitBeforeARetry) {
  sim.addFault({{"method", "GET"},
                {"path", "/devcfg/v3/slb/server"},
                {"mode", "status"},
                {"arg", 503},
                {"retry_after", "30"},
                {"count", 5}});
  inChild([&] {
    client::Connection connection;
    connection.maxRetries = 3;
    client::HttpResult r = stopWhile<client::HttpResult>(
        [&] {
          return client::Send("GET", url(sim.address(), "/devcfg/v3/slb/server"), std::nullopt,
                              {{"Authorization", auth()}}, connection);
        },
        [&] { return !sim.requests().empty(); });
    if (!r.reply || r.reply->code != 503) return 1;
    return sim.requests().size() == 1 ? 0 : 2;
  });
}

}  // namespace
