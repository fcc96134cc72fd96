// The plugin process as the in-repo test host sees it: the handshake over both transports,
// mutual TLS that refuses strangers, the cookie check, Shutdown, standard output that never
// blocks, and requests Terraform would never send.
#include <grpcpp/generic/generic_stub.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "support/paths.h"
#include "support/test_host.h"
#include "tfplugin/Handshake.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HostOptions;
using testsupport::TestHost;

// Compared as a sorted set, so the order in which the provider lists its types does not matter. A
// resource type added to the provider fails expectSchemaServed and the metadata check until it is
// named here too.
const std::set<std::string> kResourceTypes = {"ferrox_ethernet", "ferrox_rib_route",
                                              "ferrox_server", "ferrox_service_group",
                                              "ferrox_virtual_server"};

// True only for a diagnostic of severity ERROR that also has a summary: a warning alone, or an
// error with an empty summary, gives false.
bool hasError(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags) {
  for (const auto& d : diags)
    if (d.severity() == tfplugin5::Diagnostic::ERROR && !d.summary().empty()) return true;
  return false;
}

// Checks the schema, and so also serves the tests as proof that the plugin still answers. A failed
// ASSERT here returns from this helper only; the calling test runs on.
void expectSchemaServed(TestHost& host) {
  tfplugin5::GetProviderSchema::Response resp;
  grpc::Status st = host.getSchema(&resp);
  ASSERT_TRUE(st.ok()) << st.error_message() << "\n" << host.stderrText();
  EXPECT_EQ(resp.provider().block().attributes_size(), 9);
  std::set<std::string> types;
  for (const auto& [name, _] : resp.resource_schemas()) types.insert(name);
  EXPECT_EQ(types, kResourceTypes);
  // Terraform may reuse this answer in the later processes of a command.
  EXPECT_TRUE(resp.server_capabilities().get_provider_schema_optional());
  // Terraform asks for a plan of a destroy only from a provider that announces this capability.
  EXPECT_FALSE(resp.server_capabilities().plan_destroy());
}

// Uses lstat, so a symbolic link that points to a socket does not count; a missing path gives
// false.
bool isSocket(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

TEST(TfPluginHostE2E, HandshakeOverUnixSocketWithMutualTls) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  const auto& h = host.handshake();
  // The fields are separated by '|': core version, protocol version, network, address, protocol,
  // certificate.
  EXPECT_EQ(h.fields, 6) << h.line;
  EXPECT_EQ(h.core, "1");
  EXPECT_EQ(h.version, "5");
  EXPECT_EQ(h.network, "unix");
  EXPECT_TRUE(isSocket(h.address)) << h.address;
  EXPECT_EQ(h.protocol, "grpc");
  EXPECT_GT(h.certBase64.size(), 50u);
  EXPECT_EQ(h.certBase64.find('='), std::string::npos) << "padding in " << h.certBase64;
  EXPECT_NE(h.certPem, "") << "field 6 is no DER certificate: " << h.certBase64;
  expectSchemaServed(host);

  // The order matters: the plugin removes its socket as it ends, so the paths are looked at only
  // after waitExit has seen the process go.
  ASSERT_TRUE(host.shutdown().ok());
  EXPECT_EQ(host.waitExit(2s), 0);
  EXPECT_FALSE(std::filesystem::exists(h.address)) << "socket left behind";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(h.address).parent_path()));
}

TEST(TfPluginHostE2E, HandshakeOverLoopbackTcpWhenNoSocketPathFits) {
  // A socket directory whose path cannot fit a unix socket address leaves only TCP.
  TestHost host([] {
    HostOptions o;
    // 5 + 120 = 125 characters before a file name is even added; a unix socket address on Linux
    // has room for 108 bytes.
    o.env["PLUGIN_UNIX_SOCKET_DIR"] = "/tmp/" + std::string(120, 'd');
    return o;
  }());
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  const auto& h = host.handshake();
  EXPECT_EQ(h.network, "tcp") << h.line;
  ASSERT_EQ(h.address.rfind("127.0.0.1:", 0), 0u) << h.address;
  int port = std::stoi(h.address.substr(10));
  EXPECT_GE(port, 10000);
  EXPECT_LE(port, 25000);
  EXPECT_NE(h.certPem, "");
  expectSchemaServed(host);
}

TEST(TfPluginHostE2E, PlaintextWithoutTheHostsCertificate) {
  TestHost host([] {
    HostOptions o;
    o.tls = false;
    return o;
  }());
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  EXPECT_EQ(host.handshake().network, "unix");
  // The last six characters: without TLS the certificate field is still present but empty, so the
  // line ends with its separator.
  EXPECT_EQ(host.handshake().line.substr(host.handshake().line.size() - 6), "|grpc|");
  expectSchemaServed(host);
}

TEST(TfPluginHostE2E, ClientWithoutTheRightCertificateIsRefused) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  struct Case {
    const char* name;
    std::optional<testsupport::ClientIdentity> identity;
  };
  // The first identity is well formed but unknown to the plugin, the second is none at all; a
  // server that merely asked for some certificate would let the first one in.
  for (const auto& c : {Case{"another self-signed certificate", TestHost::makeIdentity()},
                        Case{"no client certificate", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto stub = tfplugin5::Provider::NewStub(host.channelAs(c.identity));
    tfplugin5::GetProviderSchema::Request req;
    tfplugin5::GetProviderSchema::Response resp;
    // The context is a temporary that lives until the end of this statement, long enough for the
    // blocking call. Its 5 s deadline keeps a refused connection from hanging the test.
    grpc::Status st = stub->GetSchema(TestHost::context(5000ms).get(), req, &resp);
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(resp.resource_schemas_size(), 0);
  }
  expectSchemaServed(host);  // the host's own certificate still works
}

TEST(TfPluginHostE2E, WithoutTheCookieItSaysSoAndExits) {
  TestHost host([] {
    HostOptions o;
    o.cookie = false;
    return o;
  }());
  std::string error;
  EXPECT_FALSE(host.start(&error));
  EXPECT_EQ(host.waitExit(5s), 1);
  // Standard error arrives piece by piece, so the test waits for the end of the message before it
  // compares the whole text for equality.
  EXPECT_TRUE(host.waitForStderr("load any plugins automatically\n", 2s));
  EXPECT_EQ(host.stderrText(), tfplugin::kNotAPluginMessage);
  EXPECT_EQ(host.handshake().line, "");
}

// A certificate that is present but cannot be parsed must not be treated like an absent one, which
// means plaintext: the plugin gives up with exit code 1 and names the variable on standard error.
TEST(TfPluginHostE2E, AnUnusableHostCertificateEndsTheStart) {
  TestHost host([] {
    HostOptions o;
    o.tls = false;
    o.env["PLUGIN_CLIENT_CERT"] =
        "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
    return o;
  }());
  EXPECT_FALSE(host.start());
  EXPECT_EQ(host.waitExit(5s), 1);
  EXPECT_NE(host.stderrText().find("PLUGIN_CLIENT_CERT"), std::string::npos) << host.stderrText();
}

TEST(TfPluginHostE2E, ShutdownEndsTheProcessWhileTheStdioStreamIsOpen) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  // Terraform keeps the stdio stream open for the whole life of the process.
  grpc::ClientContext streamCtx;
  google::protobuf::Empty empty;
  auto stream = host.stdio().StreamStdio(&streamCtx, empty);
  expectSchemaServed(host);
  // Keeps a Read pending during the shutdown, so the stream is in use and not merely open. The
  // loop ends when the plugin's side of the stream goes away.
  std::thread reader([&] {
    plugin::StdioData data;
    while (stream->Read(&data)) {
    }
  });
  ASSERT_TRUE(host.shutdown().ok());
  EXPECT_EQ(host.waitExit(2s), 0) << "still running 2 s after Shutdown";
  // Finish waits until the reader has seen Read return false; only then is the stream no longer
  // used by two threads.
  reader.join();
  grpc::Status st = stream->Finish();
  // How the stream ends depends on what comes first: the plugin closing it, the connection
  // breaking, or the call being cancelled.
  EXPECT_TRUE(st.ok() || st.error_code() == grpc::StatusCode::UNAVAILABLE ||
              st.error_code() == grpc::StatusCode::CANCELLED)
      << st.error_code() << " " << st.error_message();
}

// Ctrl-C in a terminal reaches the whole foreground process group, so the plugin gets it along
// with Terraform and must stay up while Terraform winds down. Debug mode differs: there SIGINT
// ends the process.
TEST(TfPluginHostE2E, SigintIsIgnored) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  ASSERT_EQ(::kill(host.pid(), SIGINT), 0);
  // Gives the signal time to take effect; checked at once, even a process about to die could still
  // count as running.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(host.running());
  expectSchemaServed(host);
}

// 10,485,760 bytes, far more than a pipe buffers (64 KiB by default on Linux), so a write that
// nobody drains would block.
constexpr long kFlood = 10 * 1024 * 1024;

// A plugin that writes kFlood bytes to its standard output, without a newline, after the
// handshake: the test plugin's hook.
HostOptions floodOptions() {
  HostOptions o;
  o.binary = testsupport::testPluginBinary();
  o.env["FERROX_PLUGIN_TEST_STDOUT_FLOOD"] = std::to_string(kFlood);
  return o;
}

// The plugin reports on standard error once the flood is written. Seeing that line shows the
// writes returned although nobody was reading; a blocked writer would never get to print it.
TEST(TfPluginHostE2E, StdoutFloodWithoutAStreamBlocksNothing) {
  TestHost host(floodOptions());
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  EXPECT_TRUE(
      host.waitForStderr("stdout flood of " + std::to_string(kFlood) + " bytes written", 30s))
      << host.stderrText();
  expectSchemaServed(host);
  EXPECT_EQ(host.stdoutAfterHandshake(), "") << "fd 1 output reached the host's stdout pipe";
}

// gRPC's flow control stops taking data for a stream whose reader is idle, so here the plugin must
// cope with a stream that is open but full, not with a missing one.
TEST(TfPluginHostE2E, StdoutFloodWithAStreamThatIsNeverReadBlocksNothing) {
  TestHost host(floodOptions());
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  // Declared before the stream, which uses it: locals are destroyed in reverse order, so the
  // context outlives the stream.
  grpc::ClientContext streamCtx;
  google::protobuf::Empty empty;
  auto stream = host.stdio().StreamStdio(&streamCtx, empty);  // opened, never read
  EXPECT_TRUE(
      host.waitForStderr("stdout flood of " + std::to_string(kFlood) + " bytes written", 30s))
      << host.stderrText();
  expectSchemaServed(host);
  streamCtx.TryCancel();
}

TEST(TfPluginHostE2E, StdoutReachesAnOpenStream) {
  // A smaller flood written again and again: this test opens its stream whenever it can, and
  // what the plugin writes before a stream is open is thrown away by design.
  HostOptions options = floodOptions();
  // Replaces the 10 MiB set by floodOptions. One round of 256 KiB is four times what the loop
  // below wants to read.
  options.env["FERROX_PLUGIN_TEST_STDOUT_FLOOD"] = std::to_string(256 * 1024);
  options.env["FERROX_PLUGIN_TEST_STDOUT_FLOOD_REPEAT"] = "1";
  TestHost host(options);
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  grpc::ClientContext streamCtx;
  // Read has no time limit of its own. At the deadline it returns false, the loop ends, and the
  // byte count below fails instead of the test hanging.
  streamCtx.set_deadline(std::chrono::system_clock::now() + 20s);
  google::protobuf::Empty empty;
  auto stream = host.stdio().StreamStdio(&streamCtx, empty);
  size_t got = 0;
  plugin::StdioData data;
  // With at most 1024 bytes in a message, reaching 64 KiB takes at least 64 messages.
  while (got < 64 * 1024 && stream->Read(&data)) {
    EXPECT_EQ(data.channel(), plugin::StdioData::STDOUT);
    EXPECT_LE(data.data().size(), 1024u);
    EXPECT_EQ(data.data().find_first_not_of('x'), std::string::npos);
    got += data.data().size();
  }
  EXPECT_GE(got, 64u * 1024);
  // The plugin keeps writing, so the stream has no natural end; the call is cancelled instead of
  // read out.
  streamCtx.TryCancel();
}

TEST(TfPluginHostE2E, GarbageValuesGetErrorDiagnosticsAndTheProcessStaysUp) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  // The lengths are given explicitly because some values hold zero bytes: built from the bare
  // literal, the third string would stop after 2 bytes instead of 6.
  const std::string garbage[] = {std::string("\xc1", 1), std::string("\x85\xa2id", 4),
                                 std::string("\xd6\x05\x00\x00\x00\x00", 6),
                                 std::string("\x93\x01", 2)};
  for (const auto& bytes : garbage) {
    tfplugin5::ValidateResourceTypeConfig::Response resp;
    grpc::Status st = host.validateResource("ferrox_server", bytes, &resp);
    // The call itself must succeed. A bad value is reported as a diagnostic in the response, not
    // as a gRPC failure.
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_TRUE(hasError(resp.diagnostics())) << resp.DebugString();
  }

  // The type is one the provider knows, so the error has to come from the values and not from the
  // name.
  tfplugin5::PlanResourceChange::Request plan;
  plan.set_type_name("ferrox_service_group");
  plan.mutable_prior_state()->set_msgpack(std::string("\xc0", 1));
  plan.mutable_proposed_new_state()->set_msgpack(std::string("\xdf\xff\xff\xff\xff", 5));
  plan.mutable_config()->set_msgpack(std::string("\xdf\xff\xff\xff\xff", 5));
  tfplugin5::PlanResourceChange::Response planned;
  grpc::Status st = host.provider().PlanResourceChange(TestHost::context().get(), plan, &planned);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_TRUE(hasError(planned.diagnostics())) << planned.DebugString();

  tfplugin5::ValidateResourceTypeConfig::Response unknownType;
  ASSERT_TRUE(host.validateResource("ferrox_nothing", std::string("\x80", 1), &unknownType).ok());
  EXPECT_TRUE(hasError(unknownType.diagnostics())) << unknownType.DebugString();

  EXPECT_TRUE(host.running());
  expectSchemaServed(host);
}

TEST(TfPluginHostE2E, RequestsLargerThanGrpcsDefaultLimitAreAnswered) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  // A 6 MiB string where an object is expected: past gRPC's 4 MiB default, within our 256 MiB.
  std::string big = "\xdb";
  uint32_t n = 6u << 20;
  // Appends the length as four bytes, highest first, as MessagePack wants it: 6 << 20 is 6,291,456
  // or 0x00600000, giving 00 60 00 00.
  for (int shift : {24, 16, 8, 0}) big += static_cast<char>((n >> shift) & 0xff);
  big += std::string(n, 'a');
  tfplugin5::ValidateResourceTypeConfig::Response resp;
  grpc::Status st = host.validateResource("ferrox_server", big, &resp);
  // A message over the receiver's limit would fail here with RESOURCE_EXHAUSTED. An OK status
  // means the request got through to the handler, which then rejects the value with a diagnostic.
  ASSERT_TRUE(st.ok()) << st.error_code() << " " << st.error_message();
  EXPECT_TRUE(hasError(resp.diagnostics())) << resp.DebugString();
}

// Two kinds of answer are expected: listing calls return empty lists, while calls that name an
// ephemeral resource or a function return an error inside the response. The gRPC status is OK in
// both.
TEST(TfPluginHostE2E, RpcsOfFeaturesWithoutAnyAnswerAsTheProtocolExpects) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  auto& p = host.provider();
  {
    tfplugin5::GetResourceIdentitySchemas::Request req;
    tfplugin5::GetResourceIdentitySchemas::Response resp;
    ASSERT_TRUE(p.GetResourceIdentitySchemas(TestHost::context().get(), req, &resp).ok());
    EXPECT_EQ(resp.identity_schemas_size(), 0);
    EXPECT_EQ(resp.diagnostics_size(), 0);
  }
  {
    tfplugin5::GetMetadataMsg::Request req;
    tfplugin5::GetMetadataMsg::Response resp;
    ASSERT_TRUE(p.GetMetadata(TestHost::context().get(), req, &resp).ok());
    std::set<std::string> types;
    for (const auto& r : resp.resources()) types.insert(r.type_name());
    EXPECT_EQ(types, kResourceTypes);
    // One fewer than the resource types: ferrox_ethernet has no data source.
    std::set<std::string> dataSources;
    for (const auto& d : resp.data_sources()) dataSources.insert(d.type_name());
    EXPECT_EQ(dataSources,
              (std::set<std::string>{"ferrox_rib_route", "ferrox_server", "ferrox_service_group",
                                     "ferrox_virtual_server"}));
  }
  {
    tfplugin5::GetFunctions::Request req;
    tfplugin5::GetFunctions::Response resp;
    ASSERT_TRUE(p.GetFunctions(TestHost::context().get(), req, &resp).ok());
    EXPECT_EQ(resp.functions_size(), 0);
  }
  {
    tfplugin5::ValidateEphemeralResourceConfig::Request req;
    req.set_type_name("ferrox_token");
    tfplugin5::ValidateEphemeralResourceConfig::Response resp;
    ASSERT_TRUE(p.ValidateEphemeralResourceConfig(TestHost::context().get(), req, &resp).ok());
    EXPECT_TRUE(hasError(resp.diagnostics()));
  }
  {
    // This response carries a single error with a text instead of a list of diagnostics, so
    // hasError does not apply.
    tfplugin5::CallFunction::Request req;
    req.set_name("parse");
    tfplugin5::CallFunction::Response resp;
    ASSERT_TRUE(p.CallFunction(TestHost::context().get(), req, &resp).ok());
    EXPECT_NE(resp.error().text(), "");
  }
  {
    tfplugin5::Stop::Request req;
    tfplugin5::Stop::Response resp;
    ASSERT_TRUE(p.Stop(TestHost::context().get(), req, &resp).ok());
    EXPECT_EQ(resp.error(), "");
  }
}

TEST(TfPluginHostE2E, HealthReportsPluginServing) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  // grpc.health.v1.HealthCheckRequest{service: "plugin"}; the answer {status: SERVING} is 08 01.
  const std::string request("\x0a\x06plugin", 8);
  grpc::Slice slice(request);
  grpc::ByteBuffer req(&slice, 1), resp;
  // Sends and receives raw bytes by method path, so the test needs no generated stub for the
  // health service.
  grpc::GenericStub stub(host.channel());
  auto ctx = TestHost::context();
  // The callback runs on a gRPC thread and hands the status over through the promise. Waiting on
  // the future also keeps the buffers and the context alive until the call is over.
  std::promise<grpc::Status> done;
  stub.UnaryCall(ctx.get(), "/grpc.health.v1.Health/Check", grpc::StubOptions(), &req, &resp,
                 [&](grpc::Status st) { done.set_value(st); });
  grpc::Status st = done.get_future().get();
  ASSERT_TRUE(st.ok()) << st.error_message();
  // A byte buffer may hold its content in several slices, so they are joined before the
  // comparison.
  std::vector<grpc::Slice> slices;
  ASSERT_TRUE(resp.Dump(&slices).ok());
  std::string bytes;
  for (const auto& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
  EXPECT_EQ(bytes, std::string("\x08\x01", 2));
}

// The plugin raises its soft limit of open files to the hard limit at start, as Go programs
// do: each exchange with the device holds a few descriptors, and Terraform runs many at once.
TEST(TfPluginHostE2E, SoftOpenFileLimitIsRaisedToTheHardLimit) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // With a hard limit of 256 or less, the lowered soft limit would already equal it and a raise
  // could not be seen.
  if (saved.rlim_max <= 256) GTEST_SKIP() << "the hard limit is too low to show a raise";
  rlimit low = saved;
  low.rlim_cur = 256;  // what the plugin inherits
  // Lowers the limit of the test process itself, since a child inherits it when it is started.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  TestHost host;
  std::string error;
  // The result is kept and asserted only after the limit is restored; an assertion here would
  // leave the test early and the later tests with 256 descriptors.
  bool started = host.start(&error);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(started) << error;
  std::ifstream limits("/proc/" + std::to_string(host.pid()) + "/limits");
  std::string line, soft, hard;
  while (std::getline(limits, line) && line.rfind("Max open files", 0) != 0) {
  }
  // Skips the 14 characters of the label, which itself contains blanks, then reads two words: "Max
  // open files 1024 4096 files" gives soft 1024 and hard 4096.
  std::istringstream(line.substr(std::string("Max open files").size())) >> soft >> hard;
  EXPECT_EQ(hard, std::to_string(saved.rlim_max)) << line;
  EXPECT_EQ(soft, hard) << line;
}

}  // namespace
