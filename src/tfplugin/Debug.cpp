#include "tfplugin/Debug.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "tfplugin/Handshake.h"
#include "tfplugin/Listener.h"
#include "tfplugin/ServerLoop.h"
#include "tfplugin/Services.h"

namespace tfplugin {

namespace {

// "it's" -> 'it'\''s': one word for a POSIX shell, whatever the text holds.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Ctrl-C and SIGTERM end debug mode; a thread of its own takes them, so the mask is set before
// any other thread exists and they all inherit it.
void stopOnInterrupt(ShutdownSignal& signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, &signal] {
    int got = 0;
    while (sigwait(&set, &got) != 0) {
    }
    signal.trigger();
  }).detach();
}

void complain(const std::string& line) { std::cerr << "[ERROR] " << line << std::endl; }

}  // namespace

Mode ModeOf(const std::vector<std::string>& args) {
  if (args.empty()) return Mode::Plugin;
  if (args.size() == 1 && (args[0] == "-debug" || args[0] == "--debug")) return Mode::Debug;
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "-help" || args[0] == "--help")) {
    return Mode::Help;
  }
  return Mode::Usage;
}

std::string UsageText(std::string_view program) {
  return "Usage: " + std::string(program) +
         " [-debug]\n"
         "  Terraform starts this plugin itself, without arguments.\n"
         "  -debug  serve in Terraform's debug mode (for instance under a debugger): print the\n"
         "          TF_REATTACH_PROVIDERS value to export, then serve every Terraform command\n"
         "          run with it until interrupted (Ctrl-C).\n";
}

std::string ReattachValue(std::string_view providerAddress, std::string_view network,
                          std::string_view address, long pid) {
  nlohmann::ordered_json entry = {
      {"Protocol", "grpc"},
      {"ProtocolVersion", kProtocolVersion},
      {"Pid", pid},
      // With Test the host never sends Shutdown nor kills this process between commands.
      {"Test", true},
      {"Addr", {{"Network", std::string(network)}, {"String", std::string(address)}}},
  };
  nlohmann::ordered_json value;
  value[std::string(providerAddress)] = entry;
  return value.dump();
}

std::string ReattachInstructions(const std::string& reattachValue) {
  return "Provider started. To attach Terraform CLI, set the TF_REATTACH_PROVIDERS environment "
         "variable with the following:\n\n\texport TF_REATTACH_PROVIDERS=" +
         shellQuoted(reattachValue) +
         "\n\nServing until interrupted (Ctrl-C). Terraform run with that value uses this "
         "process; its log file is written in this process's working directory.\n";
}

int ServeDebug(const ServeOpts& opts, const std::string& providerAddress) {
  // The signal thread may outlive this call; a static holds the signal for the process's life.
  static ShutdownSignal& signal = *new ShutdownSignal;
  stopOnInterrupt(signal);

  std::string error;
  std::unique_ptr<sdk::ProviderServer> provider = BuildProvider(opts, &error);
  if (!provider) {
    complain(error);
    return 1;
  }

  // Standard output stays the terminal's: there is no stdout pipe, so the stdio stream that
  // each Terraform connection opens carries nothing.
  Listener where;
  int listenFd = -1;
  std::optional<Listener> unixListener = UnixListener(&error);
  if (unixListener) {
    listenFd = Listen(*unixListener, &error);
    if (listenFd >= 0) {
      where = *unixListener;
    } else {
      RemoveListener(*unixListener);
    }
  }
  if (listenFd < 0) {
    where = TcpListener(0);
    listenFd = Listen(where, nullptr);
  }
  if (listenFd < 0) {
    complain("cannot listen on a unix socket (" + error + ") nor on 127.0.0.1");
    return 1;
  }

  std::cout << ReattachInstructions(
                   ReattachValue(providerAddress, where.network, where.address, ::getpid()))
            << std::flush;

  auto services = std::make_unique<Services>(*provider, signal);
  ServerOptions server;
  server.listenFd = listenFd;
  server.services = services.get();
  server.signal = &signal;
  int stillRunning = RunServer(server);
  RemoveListener(where);
  if (stillRunning > 0) {
    // Their threads still use these while the process exits.
    (void)services.release();
    (void)provider.release();
  }
  std::cout << "Provider stopped." << std::endl;
  return 0;
}

}  // namespace tfplugin
