/*
 * Runs a plugin binary as a child process and talks to it over gRPC as its host would. start
 * launches the child, hands its output pipes to a reader thread and polls the collected text until
 * the handshake line is there. The parsed handshake then supplies the address and certificate for
 * the channel, on which the stubs are built at first use. The mutex guards the collected output
 * shared with the reader thread. start must succeed before any channel or stub is asked for, and
 * the destructor stops the child before it joins the reader.
 */
#include "support/test_host.h"

#include <grpcpp/grpcpp.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/paths.h"
#include "support/subprocess.h"
#include "tfplugin/AutoTls.h"
#include "tfplugin/Handshake.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Collects six bits per character and emits a byte whenever eight are ready. "TWFu" gives 19, 22,
// 5 and 46, which come out as "Man". Leftover bits at the end are dropped, and old bits shifted
// out of acc have already been emitted.
std::string decodeBase64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return "";  // padding or anything else is not raw standard base64
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

// Splits at every bar and keeps empty parts, so "1|5|unix|/tmp/x|grpc|" has 6 fields, the last one
// empty. Missing fields read as empty strings; callers check fields to tell the two apart.
Handshake parseHandshake(const std::string& line) {
  Handshake h;
  h.line = line;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  h.fields = static_cast<int>(parts.size());
  auto at = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  h.core = at(0);
  h.version = at(1);
  h.network = at(2);
  h.address = at(3);
  h.protocol = at(4);
  h.certBase64 = at(5);
  if (!h.certBase64.empty()) h.certPem = tfplugin::DerToPem(decodeBase64(h.certBase64));
  return h;
}

}  // namespace

ClientIdentity TestHost::makeIdentity() {
  std::string error;
  auto cert = tfplugin::MakeSelfSignedCertificate(&error);
  // The error text is dropped; a failure shows as an identity with two empty strings.
  if (!cert) return {};
  return ClientIdentity{cert->keyPem, cert->certPem};
}

TestHost::TestHost(HostOptions options) : options_(std::move(options)) {
  identity_ = makeIdentity();
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string((tmp && *tmp) ? tmp : "/tmp") + "/ferrox-host-XXXXXX";
  // If this fails, workDir_ stays empty and the destructor has nothing to remove.
  if (::mkdtemp(tmpl.data())) workDir_ = tmpl;
}

TestHost::~TestHost() {
  if (pid_ > 0 && !exitCode_) {
    // A Shutdown call needs at least the network and address, the third and fourth fields. Without
    // them the child gets only the wait and then the kill.
    if (handshake_.fields >= 4) shutdown();
    if (!waitExit(std::chrono::milliseconds(2000))) {
      killProcessGroup(pid_);
      exitCode_ = -1;
    }
  }
  // The reader uses the output descriptors until both streams end, so it must finish before they
  // are closed here.
  if (reader_.joinable()) reader_.join();
  closeFd(stdinFd_);
  closeFd(stdoutFd_);
  closeFd(stderrFd_);
  if (!workDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(workDir_, ec);
  }
}

bool TestHost::start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::map<std::string, std::string> env;
  for (const char* inherited : {"PATH", "HOME", "TMPDIR"})
    if (const char* v = std::getenv(inherited)) env[inherited] = v;
  if (options_.cookie) env[tfplugin::kMagicCookieKey] = tfplugin::kMagicCookieValue;
  env["PLUGIN_PROTOCOL_VERSIONS"] = options_.protocolVersions;
  env["PLUGIN_MIN_PORT"] = "10000";
  env["PLUGIN_MAX_PORT"] = "25000";
  if (options_.tls) env["PLUGIN_CLIENT_CERT"] = identity_.certPem;
  // Applied last, so a test can override any variable set above, including the cookie and the
  // protocol versions.
  for (const auto& [k, v] : options_.env) env[k] = v;

  ProcessSpec launch;
  launch.argv = {options_.binary.empty() ? providerBinary() : options_.binary};
  launch.cwd = workDir_;
  for (const auto& [k, v] : env) launch.env.push_back(k + "=" + v);
  std::string why;
  Child child = startProcess(launch, &why);
  if (child.pid < 0) return fail(why);
  pid_ = child.pid;
  stdinFd_ = child.stdinFd;
  stdoutFd_ = child.stdoutFd;
  stderrFd_ = child.stderrFd;
  // Assigning to a thread that is still joinable terminates the program, so start may launch a
  // child only once per host.
  reader_ = std::thread([this] { readOutputs(); });

  auto deadline = Clock::now() + options_.handshakeTimeout;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      size_t nl = out_.find('\n');
      if (nl != std::string::npos) {
        std::string line = out_.substr(0, nl);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        handshake_ = parseHandshake(line);
        return true;
      }
      // Checked after the search for a newline, so a child that prints its line and exits at once
      // still counts as started.
      if (outClosed_) break;
    }
    if (Clock::now() >= deadline) return fail("no handshake line in time");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // stderrText takes mu_ itself, so it may be called only here, after the lock in the loop has
  // been released.
  return fail("the plugin closed standard output without a handshake line: " + stderrText());
}

void TestHost::readOutputs() {
  char buf[65536];
  for (;;) {
    pollfd fds[2];
    int n = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stdoutFd_ >= 0) fds[n++] = pollfd{stdoutFd_, POLLIN, 0};
      if (stderrFd_ >= 0) fds[n++] = pollfd{stderrFd_, POLLIN, 0};
    }
    if (n == 0) return;
    // Polling and reading happen without the lock, so other threads can look at the text
    // meanwhile. A timeout or an interrupted call just starts another round.
    int r = ::poll(fds, n, 100);
    if (r <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      std::lock_guard<std::mutex> lock(mu_);
      bool isOut = fds[i].fd == stdoutFd_;
      if (got > 0) {
        (isOut ? out_ : err_).append(buf, static_cast<size_t>(got));
      } else {
        // End of stream or a read error retires this descriptor; the loop ends once both are
        // negative.
        if (isOut) outClosed_ = true;
        closeFd(isOut ? stdoutFd_ : stderrFd_);
      }
    }
  }
}

std::shared_ptr<grpc::Channel> TestHost::channelAs(const std::optional<ClientIdentity>& other) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(256 * 1024 * 1024);
  args.SetMaxSendMessageSize(256 * 1024 * 1024);
  std::string target =
      handshake_.network == "unix" ? "unix:" + handshake_.address : handshake_.address;
  std::shared_ptr<grpc::ChannelCredentials> creds;
  if (handshake_.certPem.empty()) {
    creds = grpc::InsecureChannelCredentials();
  } else {
    grpc::SslCredentialsOptions ssl;
    // The plugin's certificate is self-signed, so the one from the handshake serves as the only
    // trusted root.
    ssl.pem_root_certs = handshake_.certPem;
    if (other) {
      ssl.pem_private_key = other->keyPem;
      ssl.pem_cert_chain = other->certPem;
    }
    creds = grpc::SslCredentials(ssl);
    // The target is a socket path or an address, while the certificate is issued for localhost, so
    // the name check needs this override.
    args.SetSslTargetNameOverride("localhost");
  }
  return grpc::CreateCustomChannel(target, creds, args);
}

std::shared_ptr<grpc::Channel> TestHost::channel() {
  if (!channel_) channel_ = channelAs(identity_);
  return channel_;
}

tfplugin5::Provider::Stub& TestHost::provider() {
  // Creation is not locked. Call this once before several threads use the stub.
  if (!provider_) provider_ = tfplugin5::Provider::NewStub(channel());
  return *provider_;
}

plugin::GRPCController::Stub& TestHost::controller() {
  if (!controller_) controller_ = plugin::GRPCController::NewStub(channel());
  return *controller_;
}

plugin::GRPCStdio::Stub& TestHost::stdio() {
  if (!stdio_) stdio_ = plugin::GRPCStdio::NewStub(channel());
  return *stdio_;
}

std::unique_ptr<grpc::ClientContext> TestHost::context(std::chrono::milliseconds limit) {
  auto ctx = std::make_unique<grpc::ClientContext>();
  ctx->set_deadline(std::chrono::system_clock::now() + limit);
  return ctx;
}

grpc::Status TestHost::getSchema(tfplugin5::GetProviderSchema::Response* resp) {
  tfplugin5::GetProviderSchema::Request req;
  // The temporary context lives until the end of the full expression, which covers the whole
  // blocking call.
  return provider().GetSchema(context().get(), req, resp);
}

grpc::Status TestHost::validateResource(const std::string& type, const std::string& msgpack,
                                        tfplugin5::ValidateResourceTypeConfig::Response* resp) {
  tfplugin5::ValidateResourceTypeConfig::Request req;
  req.set_type_name(type);
  req.mutable_config()->set_msgpack(msgpack);
  return provider().ValidateResourceTypeConfig(context().get(), req, resp);
}

grpc::Status TestHost::shutdown() {
  plugin::Empty req, resp;
  grpc::Status st =
      controller().Shutdown(context(std::chrono::milliseconds(2000)).get(), req, &resp);
  // Then the connection is closed, as Terraform does.
  provider_.reset();
  controller_.reset();
  stdio_.reset();
  channel_.reset();
  return st;
}

std::optional<int> TestHost::waitExit(std::chrono::milliseconds limit) {
  if (exitCode_) return exitCode_;
  if (pid_ <= 0) return std::nullopt;
  // Once a status is stored, later calls return it without waiting on the process again. A timeout
  // stores nullopt, so the next call waits anew.
  exitCode_ = waitForExit(pid_, limit);
  return exitCode_;
}

bool TestHost::running() { return pid_ > 0 && !waitExit(std::chrono::milliseconds(0)); }

std::string TestHost::stderrText() {
  std::lock_guard<std::mutex> lock(mu_);
  return err_;
}

std::string TestHost::stdoutAfterHandshake() {
  std::lock_guard<std::mutex> lock(mu_);
  size_t nl = out_.find('\n');
  return nl == std::string::npos ? std::string() : out_.substr(nl + 1);
}

bool TestHost::waitForStderr(const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (stderrText().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look catches text that arrived during the final sleep, and gives a zero limit one
  // check.
  return stderrText().find(text) != std::string::npos;
}

}  // namespace testsupport
