#include "tfplugin/Serve.h"

#include <grpc/grpc.h>
#include <grpcpp/grpcpp.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "sdk/Server.h"
#include "tfplugin/AutoTls.h"
#include "tfplugin/Controller.h"
#include "tfplugin/GrpcThreads.h"
#include "tfplugin/Handshake.h"
#include "tfplugin/Health.h"
#include "tfplugin/Listener.h"
#include "tfplugin/ProviderService.h"
#include "tfplugin/StdoutPump.h"
#include "util/writeall.h"

namespace tfplugin {

namespace {

using util::writeAll;

constexpr int kMaxMessageBytes = 256 * 1024 * 1024;
// The host kills a plugin that has not exited 2 s after Shutdown; we are gone well before.
constexpr auto kDrainTime = std::chrono::milliseconds(500);
constexpr auto kExitWatchdog = std::chrono::milliseconds(1500);

void complain(const std::string& line) { writeAll(2, "[ERROR] " + line + "\n"); }

// The gRPC server with the services it holds; built once per listening attempt.
struct Running {
  std::unique_ptr<ProviderService> provider;
  std::unique_ptr<ControllerService> controller;
  std::unique_ptr<StdioService> stdio;
  std::unique_ptr<HealthService> health;
  std::unique_ptr<grpc::Server> server;
  int port = 0;
};

Running startServer(const Listener& where, const std::shared_ptr<grpc::ServerCredentials>& creds,
                    sdk::ProviderServer& provider, ShutdownSignal& signal, StdoutPump& pump) {
  Running r;
  r.provider = std::make_unique<ProviderService>(provider);
  r.controller = std::make_unique<ControllerService>(signal);
  r.stdio = std::make_unique<StdioService>(pump, signal);
  r.health = std::make_unique<HealthService>();
  grpc::ServerBuilder builder;
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  builder.SetMaxSendMessageSize(kMaxMessageBytes);
  builder.AddListeningPort(where.grpcAddress, creds, where.network == "tcp" ? &r.port : nullptr);
  builder.RegisterService(r.provider.get());
  builder.RegisterService(r.controller.get());
  builder.RegisterService(r.stdio.get());
  builder.RegisterService(r.health.get());
  r.server = builder.BuildAndStart();
  if (r.server && where.network == "tcp" && r.port == 0) r.server.reset();
  return r;
}

// SIGTERM ends the plugin as Shutdown does (the socket is removed); it is taken by a thread of
// its own, so the mask is set before any other thread exists and they all inherit it.
void watchTerminate(ShutdownSignal& signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, &signal] {
    int got = 0;
    while (sigwait(&set, &got) != 0) {
    }
    signal.trigger();
  }).detach();
}

void startStdoutFlood() {
  const char* text = std::getenv("FERROX_PLUGIN_TEST_STDOUT_FLOOD");
  if (text == nullptr || *text == '\0') return;
  long long total = std::atoll(text);
  if (total <= 0) return;
  std::thread([total] {
    // A moment's delay, so a host that opens the stdio stream at once has it open by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string block(64 * 1024, 'x');
    long long left = total;
    while (left > 0) {
      size_t n =
          static_cast<size_t>(std::min<long long>(left, static_cast<long long>(block.size())));
      if (!writeAll(1, block.substr(0, n))) break;
      left -= static_cast<long long>(n);
    }
    writeAll(2, "[DEBUG] stdout flood of " + std::to_string(total - left) + " bytes written\n");
  }).detach();
}

}  // namespace

int Serve(const ServeOpts& opts) {
  ::signal(SIGINT, SIG_IGN);  // the host handles Ctrl-C and calls Stop
  // Lives as long as the process: the signal thread may still touch it while the process exits.
  ShutdownSignal& signal = *new ShutdownSignal;
  watchTerminate(signal);

  if (!HasMagicCookie(std::getenv(kMagicCookieKey))) {
    std::fputs(kNotAPluginMessage, stderr);
    std::fflush(stderr);
    return 1;
  }
  std::vector<std::string> invalid;
  int version = NegotiateProtocolVersion(std::getenv("PLUGIN_PROTOCOL_VERSIONS"), &invalid);
  for (const auto& v : invalid) complain("server sent invalid plugin version \"" + v + "\"");

  // AutoMTLS when the host sends its certificate; plaintext otherwise (unix or loopback only).
  std::shared_ptr<grpc::ServerCredentials> creds = grpc::InsecureServerCredentials();
  std::string certDer;
  const char* clientCert = std::getenv("PLUGIN_CLIENT_CERT");
  if (clientCert && *clientCert) {
    std::string error;
    if (!ParseCertificatePem(clientCert, &error)) {
      complain("PLUGIN_CLIENT_CERT holds no usable certificate: " + error);
      return 1;
    }
    auto own = MakeSelfSignedCertificate(&error);
    if (!own) {
      complain("cannot make the plugin's TLS certificate: " + error);
      return 1;
    }
    grpc::SslServerCredentialsOptions ssl(
        GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
    ssl.pem_root_certs = clientCert;
    ssl.pem_key_cert_pairs.push_back({own->keyPem, own->certPem});
    creds = grpc::SslServerCredentials(ssl);
    certDer = own->certDer;
  }

  // From here on fd 1 is the pump's pipe; the handshake goes to the host's pipe, kept aside.
  int hostStdout = ::dup(1);
  StdoutPump pump;
  std::string error;
  if (hostStdout < 0 || !pump.start(&error)) {
    complain("cannot take over standard output: " + (error.empty() ? std::strerror(errno) : error));
    return 1;
  }

  std::unique_ptr<sdk::ProviderServer> providerServer;
  try {
    providerServer = std::make_unique<sdk::ProviderServer>(opts.ProviderFunc());
  } catch (const std::exception& e) {
    complain(std::string("cannot build the provider: ") + e.what());
    return 1;
  }
  sdk::ProviderServer& provider = *providerServer;
  // gRPC's library reference is never given back: its final teardown joins internal threads
  // that may sleep for seconds, and the process ends right after Serve anyway.
  UseGrpcThreads();
  grpc_init();

  Running running;
  Listener where;
  std::string unixError;
  if (auto unixListener = UnixListener(&unixError)) {
    where = *unixListener;
    running = startServer(where, creds, provider, signal, pump);
    if (!running.server) {
      RemoveListener(where);
      unixError = "cannot listen on " + where.address;
    } else if (!ApplySocketGroup(where, &error)) {
      complain(error);
    }
  }
  if (!running.server) {
    for (int port : TcpPorts(std::getenv("PLUGIN_MIN_PORT"), std::getenv("PLUGIN_MAX_PORT"))) {
      if (!TcpPortFree(port)) continue;
      where = TcpListener(port);
      running = startServer(where, creds, provider, signal, pump);
      if (running.server) {
        where = TcpListener(running.port);
        break;
      }
    }
  }
  if (!running.server) {
    complain("cannot listen on a unix socket (" + unixError +
             ") nor on 127.0.0.1 in the port range");
    return 1;
  }

  bool told = writeAll(hostStdout, HandshakeLine(version, where.network, where.address, certDer));
  ::close(hostStdout);
  if (!told) {
    complain("cannot write the handshake line");
    signal.trigger();
  }

  if (told) startStdoutFlood();
  signal.wait();
  pump.release();  // the stdio stream ends now instead of at its next poll

  // Nothing may keep the process after Shutdown: if draining hangs, leave without it.
  std::thread watchdog([where] {
    std::this_thread::sleep_for(kExitWatchdog);
    RemoveListener(where);
    std::_Exit(0);
  });
  watchdog.detach();
  running.server->Shutdown(std::chrono::system_clock::now() + kDrainTime);
  running.server->Wait();
  pump.stop();
  RemoveListener(where);
  return told ? 0 : 1;
}

}  // namespace tfplugin
