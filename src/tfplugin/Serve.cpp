#include "tfplugin/Serve.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "tfplugin/Credentials.h"
#include "tfplugin/Handshake.h"
#include "tfplugin/Listener.h"
#include "tfplugin/ServerLoop.h"
#include "tfplugin/Services.h"
#include "tfplugin/StdoutPipe.h"
#include "tfplugin/TlsServer.h"
#include "util/writeall.h"

namespace tfplugin {

namespace {

using util::writeAll;

// The host kills a plugin that has not exited 2 s after Shutdown; we are gone well before.
constexpr auto kExitWatchdog = std::chrono::milliseconds(1500);
// A drain gives the calls in flight the exchanges' grace and this much more for the rest of
// their work (a drain always gets at least this).
constexpr auto kDrainMargin = std::chrono::seconds(5);

void complain(const std::string& line) { writeAll(2, "[ERROR] " + line + "\n"); }

// The kernel's signal that the process that started us ended: a signal nothing else sends.
constexpr int kParentEnded = SIGUSR2;

// Whether signal `signo` drains the plugin. SIGTERM does. kParentEnded comes when the thread
// that started the plugin ends, which is the host's end only once the process has another
// parent: a host that lives on without that thread is asked again when its next thread ends.
bool drains(int signo, pid_t parent) { return signo != kParentEnded || ::getppid() != parent; }

// SIGTERM and the host's end drain the plugin: Stop, the calls in flight end, then the process
// exits. The mask is set before any other thread exists, so that they all inherit it. The
// signals are read from a signalfd by the server's event loop (RunServer); this returns it; when
// no signalfd can be made, a thread of its own takes them (and -1 is returned).
int watchSignals(ShutdownSignal& signal, pid_t parent) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, kParentEnded);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd >= 0) return fd;
  std::thread([set, parent, &signal] {
    int got = 0;
    while (sigwait(&set, &got) != 0 || !drains(got, parent)) {
    }
    signal.drain();
  }).detach();
  return -1;
}

// Asks the kernel for kParentEnded when the host ends. A parent that died before the request was
// made has left the process to another: that drains at once.
void endWithParent(ShutdownSignal& signal, pid_t parent) {
  if (::prctl(PR_SET_PDEATHSIG, kParentEnded) != 0) {
    complain(std::string("cannot ask to be told when the host ends: ") + std::strerror(errno));
  }
  if (::getppid() != parent) signal.drain();
}

// The magic cookie and the protocol version the host offers; nullopt when the process was not
// started by a plugin host (the message is printed).
std::optional<int> negotiate() {
  if (!HasMagicCookie(std::getenv(kMagicCookieKey))) {
    std::fputs(kNotAPluginMessage, stderr);
    std::fflush(stderr);
    return std::nullopt;
  }
  std::vector<std::string> invalid;
  int version = NegotiateProtocolVersion(std::getenv("PLUGIN_PROTOCOL_VERSIONS"), &invalid);
  for (const auto& v : invalid) complain("server sent invalid plugin version \"" + v + "\"");
  return version;
}

// Where the host connects, listening: a unix socket, else the first free port of the host's
// TCP range; fd -1 when neither works (the reason is printed).
struct HostListener {
  Listener where;
  int fd = -1;
};

HostListener listen() {
  HostListener l;
  std::string unixError;
  if (auto unixListener = UnixListener(&unixError)) {
    l.fd = Listen(*unixListener, &unixError);
    std::string error;
    if (l.fd < 0) {
      RemoveListener(*unixListener);
    } else {
      l.where = *unixListener;
      if (!ApplySocketGroup(l.where, &error)) complain(error);
      return l;
    }
  }
  for (int port : TcpPorts(std::getenv("PLUGIN_MIN_PORT"), std::getenv("PLUGIN_MAX_PORT"))) {
    Listener tcp = TcpListener(port);
    l.fd = Listen(tcp, nullptr);
    if (l.fd >= 0) {
      l.where = tcp;
      return l;
    }
  }
  complain("cannot listen on a unix socket (" + unixError + ") nor on 127.0.0.1 in the port range");
  return l;
}

// How the server ends: a drain first stops the exchanges (no new request is sent; a call that
// comes now is answered that its request was not sent) and gives the calls in flight, whose
// requests sent already are answered within the exchanges' limits, that time; then the server
// closes (RunServer). Nothing may keep the process: if ending hangs, a watchdog leaves without
// it.
std::chrono::milliseconds beginEnding(ShutdownSignal::Ending ending, sdk::ProviderServer& provider,
                                      const Listener& where) {
  std::chrono::milliseconds callsTime(0);
  if (ending == ShutdownSignal::Ending::Drain) {
    provider.Stop();
    callsTime = provider.StopGrace() + kDrainMargin;
  }
  std::thread watchdog([where, callsTime] {
    std::this_thread::sleep_for(callsTime + kExitWatchdog);
    RemoveListener(where);
    std::_Exit(0);
  });
  watchdog.detach();
  return callsTime;
}

}  // namespace

int Serve(const ServeOpts& opts) {
  const pid_t parent = ::getppid();
  // One allocator arena for all threads: each call runs on a thread of its own, and an arena
  // per thread would keep what each call freed reserved beside the others (the calls spend
  // their time waiting on the device, not allocating).
  mallopt(M_ARENA_MAX, 1);
  ::signal(SIGINT, SIG_IGN);  // the host handles Ctrl-C and calls Stop
  // A host that is gone leaves pipes without a reader: a write to one fails, and must not end
  // the process while it finishes an exchange.
  ::signal(SIGPIPE, SIG_IGN);
  // Lives as long as the process (a static holds it): the signal thread may still touch it
  // while the process exits.
  static ShutdownSignal& signal = *new ShutdownSignal(/*hostBound=*/true);
  int signalFd = watchSignals(signal, parent);
  endWithParent(signal, parent);

  std::optional<int> version = negotiate();
  if (!version) return 1;
  std::string error;
  std::optional<ServerCredentials> creds =
      CredentialsFor(std::getenv("PLUGIN_CLIENT_CERT"), &error);
  if (!creds) {
    complain(error);
    return 1;
  }

  // From here on fd 1 is the stdout pipe; the handshake goes to the host's pipe, kept aside.
  int hostStdout = ::dup(1);
  StdoutPipe pipe;
  if (hostStdout < 0 || !pipe.start(&error)) {
    complain("cannot take over standard output: " + (error.empty() ? std::strerror(errno) : error));
    return 1;
  }
  // The handshake line goes out as soon as the socket listens: the host connects while the
  // provider and the TLS server are made ready, and its connection waits in the listen queue
  // meanwhile.
  HostListener host = listen();
  if (host.fd < 0) return 1;
  bool told = writeAll(
      hostStdout, HandshakeLine(*version, host.where.network, host.where.address, creds->certDer));
  ::close(hostStdout);
  auto giveUp = [&](const std::string& why) {
    complain(why);
    ::close(host.fd);
    RemoveListener(host.where);
    return 1;
  };
  if (!told) return giveUp("cannot write the handshake line");

  std::unique_ptr<sdk::ProviderServer> provider = BuildProvider(opts, &error);
  if (!provider) return giveUp(error);
  TlsContext tls;
  if (!creds->hostCertPem.empty()) {
    tls = MakeTlsServer(*creds, &error);
    if (!tls) return giveUp(error);
  }
  auto services = std::make_unique<Services>(*provider, signal);
  if (opts.AfterHandshake) opts.AfterHandshake();

  ServerOptions server;
  server.listenFd = host.fd;  // closed by the server when the signal comes
  server.tls = tls.get();
  server.services = services.get();
  server.signal = &signal;
  server.stdoutFd = pipe.readFd();
  server.signalFd = signalFd;
  server.drains = [parent](int signo) { return drains(signo, parent); };
  server.onEnding = [&](ShutdownSignal::Ending ending) {
    return beginEnding(ending, *provider, host.where);
  };
  int stillRunning = RunServer(server);
  pipe.stop();
  RemoveListener(host.where);
  if (stillRunning > 0) {
    // Their threads still use these while the process exits.
    (void)services.release();
    (void)provider.release();
    (void)tls.release();
  }
  return 0;
}

}  // namespace tfplugin
