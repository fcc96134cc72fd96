// A test host: starts the real provider binary as Terraform does (magic cookie, offered
// protocol versions, its own client certificate in PLUGIN_CLIENT_CERT), reads and parses the
// handshake line, connects over gRPC (mutual TLS, or plaintext without a certificate) and
// calls RPCs with msgpack bytes. It also does what Terraform never does: wrong certificates,
// garbage values, no cookie. The plugin runs in a private temporary working directory.
// Not thread-safe, except that the gRPC stubs may be used from several threads at once.
// The destructor shuts the plugin down (SIGKILL after 2 s) and removes its directory.
#pragma once

#include <grpcpp/grpcpp.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "grpc_controller.grpc.pb.h"
#include "grpc_stdio.grpc.pb.h"
#include "tfplugin5.grpc.pb.h"

namespace testsupport {

struct HostOptions {
  bool cookie = true;                      // send TF_PLUGIN_MAGIC_COOKIE
  bool tls = true;                         // send PLUGIN_CLIENT_CERT (AutoMTLS)
  std::string protocolVersions = "5,6";    // PLUGIN_PROTOCOL_VERSIONS
  std::map<std::string, std::string> env;  // more variables (PLUGIN_UNIX_SOCKET_DIR, FERROX_*)
  std::chrono::milliseconds handshakeTimeout{10000};
  std::string binary;  // the plugin to start; empty: the freshly built provider
};

// The parsed handshake line.
struct Handshake {
  std::string line;  // as printed, without the newline
  std::string core, version, network, address, protocol, certBase64;
  int fields = 0;
  std::string certPem;  // the plugin's certificate, from the last field ("" without TLS)
};

// A TLS identity a client presents.
struct ClientIdentity {
  std::string keyPem;
  std::string certPem;
};

class TestHost {
 public:
  explicit TestHost(HostOptions options = {});
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // Starts the binary and waits for the handshake line. False (with `error`) when it does not
  // start, exits first, or prints no line in time.
  bool start(std::string* error = nullptr);

  const Handshake& handshake() const { return handshake_; }
  pid_t pid() const { return pid_; }
  const std::string& workDir() const { return workDir_; }
  const ClientIdentity& identity() const { return identity_; }

  // A gRPC channel to the plugin with the host's own certificate (or plaintext without TLS);
  // channelAs presents another identity instead, or none with std::nullopt.
  std::shared_ptr<grpc::Channel> channel();
  std::shared_ptr<grpc::Channel> channelAs(const std::optional<ClientIdentity>& other);

  // Stubs on channel(), made on first use.
  tfplugin5::Provider::Stub& provider();
  plugin::GRPCController::Stub& controller();
  plugin::GRPCStdio::Stub& stdio();

  // A client context with a deadline of `limit` from now.
  static std::unique_ptr<grpc::ClientContext> context(
      std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

  // Convenience calls with msgpack bytes for the values.
  grpc::Status getSchema(tfplugin5::GetProviderSchema::Response* resp);
  grpc::Status validateResource(const std::string& type, const std::string& msgpack,
                                tfplugin5::ValidateResourceTypeConfig::Response* resp);
  // Calls the controller's Shutdown, then closes the connection (as Terraform does).
  grpc::Status shutdown();

  // Waits at most `limit` for the plugin to exit; its exit status, or nullopt.
  std::optional<int> waitExit(std::chrono::milliseconds limit);
  bool running();

  // What the plugin wrote to standard error so far, and to standard output after the line.
  std::string stderrText();
  std::string stdoutAfterHandshake();
  // Waits until standard error contains `text`; false after `limit`.
  bool waitForStderr(const std::string& text, std::chrono::milliseconds limit);

  // A fresh self-signed identity like Terraform's (ECDSA, CN/SAN localhost).
  static ClientIdentity makeIdentity();

 private:
  void readOutputs();

  HostOptions options_;
  ClientIdentity identity_;
  std::string workDir_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  int stdoutFd_ = -1, stderrFd_ = -1, stdinFd_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::string out_, err_;
  bool outClosed_ = false;
  Handshake handshake_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<tfplugin5::Provider::Stub> provider_;
  std::unique_ptr<plugin::GRPCController::Stub> controller_;
  std::unique_ptr<plugin::GRPCStdio::Stub> stdio_;
};

}  // namespace testsupport
