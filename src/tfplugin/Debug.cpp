#include "tfplugin/Debug.h"

#include <grpcpp/grpcpp.h>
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

#include "tfplugin/GrpcServer.h"
#include "tfplugin/Handshake.h"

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
  InitGrpc();

  // Standard output stays the terminal's: the pump is never started, so the stdio stream that
  // each Terraform connection opens carries nothing.
  StdoutPump pump;
  auto plaintext = grpc::InsecureServerCredentials();
  GrpcServer running;
  std::optional<Listener> unixListener = UnixListener(&error);
  if (unixListener) {
    running = StartGrpcServer(*unixListener, plaintext, *provider, signal, pump);
    if (!running.server) RemoveListener(*unixListener);
  }
  if (!running.server)
    running = StartGrpcServer(TcpListener(0), plaintext, *provider, signal, pump);
  if (!running.server) {
    complain("cannot listen on a unix socket (" + error + ") nor on 127.0.0.1");
    return 1;
  }
  const Listener& where = running.where;

  std::cout << ReattachInstructions(
                   ReattachValue(providerAddress, where.network, where.address, ::getpid()))
            << std::flush;

  signal.wait();
  pump.release();
  running.server->Shutdown(std::chrono::system_clock::now() + kDrainTime);
  running.server->Wait();
  RemoveListener(where);
  std::cout << "Provider stopped." << std::endl;
  return 0;
}

}  // namespace tfplugin
