// The plugin's gRPC transport from outside: raw HTTP/2 requests over its mutual TLS (libcurl,
// an HTTP/2 client that is not gRPC) with what gRPC clients never send, a client without ALPN,
// peers that send no TLS or stop in its handshake, and through the gRPC client methods the plugin
// does not serve, a message of 64 MiB each way and calls the client abandons.
#include <curl/curl.h>
#include <grpcpp/generic/generic_stub.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ferrox/provider.h"
#include "sdk/Codec.h"
#include "sdk/Schema.h"
#include "support/test_host.h"

namespace {

using namespace std::chrono_literals;
using testsupport::TestHost;

struct RawAnswer {
  CURLcode result = CURLE_OK;
  long http = 0;
  std::map<std::string, std::string> headers;  // headers and trailers, names in lower case
  std::string body;
};

size_t keepHeader(char* data, size_t size, size_t n, void* to) {
  std::string line(data, size * n);
  size_t colon = line.find(':');
  if (colon != std::string::npos && line[0] != ':') {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r\n") + 1);
    (*static_cast<std::map<std::string, std::string>*>(to))[name] = value;
  }
  return size * n;
}

size_t keepBody(char* data, size_t size, size_t n, void* to) {
  static_cast<std::string*>(to)->append(data, size * n);
  return size * n;
}

curl_blob blobOf(const std::string& text) {
  return {const_cast<char*>(text.data()), text.size(), CURL_BLOB_COPY};
}

// POSTs `body` to `path` over the plugin's unix socket with the host's certificate.
RawAnswer post(TestHost& host, const std::string& path, const std::string& body,
               const std::vector<std::string>& headers, bool alpn = true) {
  RawAnswer a;
  CURL* curl = curl_easy_init();
  std::string url = "https://localhost" + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, host.handshake().address.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  curl_easy_setopt(curl, CURLOPT_SSL_ENABLE_ALPN, alpn ? 1L : 0L);
  curl_blob ca = blobOf(host.handshake().certPem);
  curl_blob cert = blobOf(host.identity().certPem);
  curl_blob key = blobOf(host.identity().keyPem);
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
  curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &cert);
  curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
  curl_easy_setopt(curl, CURLOPT_SSLKEY_BLOB, &key);
  curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_slist* list = nullptr;
  for (const char* h : {"content-type: application/grpc", "te: trailers"})
    list = curl_slist_append(list, h);
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keepHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &a.headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  a.result = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.http);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return a;
}

// A gRPC message: the compressed flag, the length (big-endian), the bytes.
std::string framed(const std::string& message, char flag = 0, uint32_t length = UINT32_MAX) {
  uint32_t n = length == UINT32_MAX ? static_cast<uint32_t>(message.size()) : length;
  std::string out(1, flag);
  for (int shift : {24, 16, 8, 0}) out += static_cast<char>((n >> shift) & 0xff);
  return out + message;
}

TEST(TfPluginTransportE2E, RequestsGrpcClientsNeverSendGetTheProtocolsAnswers) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  const std::string metadata = "/tfplugin5.Provider/GetMetadata";
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    std::vector<std::string> headers;
    long http;
    std::string status;   // grpc-status; "" when the answer is not gRPC's
    std::string message;  // grpc-message as sent (percent-encoded); "" when none is checked
  };
  const Case cases[] = {
      {"a compressed message",
       metadata,
       framed("", 1),
       {"grpc-encoding: gzip"},
       200,
       "12",
       "compressed messages (gzip) are not supported"},
      {"the compressed flag without an encoding", metadata, framed("", 1), {}, 200, "13", ""},
      {"a flag that is neither 0 nor 1", metadata, framed("", 2), {}, 200, "13", ""},
      {"a message cut short", metadata, framed("abc", 0, 10), {}, 200, "13", ""},
      {"two messages to a method that takes one",
       metadata,
       framed("") + framed(""),
       {},
       200,
       "13",
       ""},
      {"no message", metadata, "", {}, 200, "13", ""},
      {"a message longer than the limit", metadata, framed("", 0, 0x7fffffff), {}, 200, "8", ""},
      {"not gRPC", metadata, framed(""), {"content-type: text/plain"}, 415, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawAnswer a = post(host, c.path, c.body, c.headers);
    ASSERT_EQ(a.result, CURLE_OK) << curl_easy_strerror(a.result);
    EXPECT_EQ(a.http, c.http);
    if (c.status.empty()) continue;
    EXPECT_EQ(a.headers["content-type"], "application/grpc");
    EXPECT_EQ(a.headers["grpc-status"], c.status);
    if (!c.message.empty()) {
      EXPECT_EQ(a.headers["grpc-message"], c.message);
    }
    EXPECT_EQ(a.body, "");
  }
  // And a well-formed call on the same terms is answered.
  RawAnswer ok = post(host, metadata, framed(""), {});
  ASSERT_EQ(ok.result, CURLE_OK) << curl_easy_strerror(ok.result);
  EXPECT_EQ(ok.headers["grpc-status"], "0");
  ASSERT_GE(ok.body.size(), 5u);
  tfplugin5::GetMetadataMsg::Response metadataAnswer;
  EXPECT_EQ(ok.body.substr(0, 5), framed("", 0, static_cast<uint32_t>(ok.body.size() - 5)));
  ASSERT_TRUE(metadataAnswer.ParseFromString(ok.body.substr(5)));
  EXPECT_EQ(metadataAnswer.resources_size(), 5);
}

// A method the plugin does not serve is answered UNIMPLEMENTED as soon as its headers come, as
// gRPC servers answer it.
TEST(TfPluginTransportE2E, MethodsNotServedAreUnimplemented) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  grpc::GenericStub stub(host.channel());
  for (const char* path : {"/tfplugin5.Provider/NoSuchMethod", "/plugin.GRPCBroker/StartStream",
                           "/grpc.health.v1.Health/Watch", "/no.Such/Service"}) {
    SCOPED_TRACE(path);
    grpc::Slice slice(std::string{});
    grpc::ByteBuffer req(&slice, 1), resp;
    auto ctx = TestHost::context();
    std::promise<grpc::Status> done;
    stub.UnaryCall(ctx.get(), path, grpc::StubOptions(), &req, &resp,
                   [&](grpc::Status st) { done.set_value(st); });
    grpc::Status st = done.get_future().get();
    EXPECT_EQ(st.error_code(), grpc::StatusCode::UNIMPLEMENTED);
    EXPECT_EQ(st.error_message(), std::string("unknown method ") + path);
  }
}

// The host's broker stream (bidirectional, never ended by the host) is answered UNIMPLEMENTED
// at once: the plugin serves no broker.
TEST(TfPluginTransportE2E, AStreamToAMethodNotServedEndsAtOnce) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  grpc::GenericStub stub(host.channel());
  grpc::CompletionQueue cq;
  auto ctx = TestHost::context(10000ms);
  auto call = stub.PrepareCall(ctx.get(), "/plugin.GRPCBroker/StartStream", &cq);
  void* tag = nullptr;
  bool ok = false;
  call->StartCall(reinterpret_cast<void*>(1));
  ASSERT_TRUE(cq.Next(&tag, &ok));
  grpc::ByteBuffer in;
  call->Read(&in, reinterpret_cast<void*>(2));
  ASSERT_TRUE(cq.Next(&tag, &ok));
  EXPECT_FALSE(ok) << "a message came";
  grpc::Status st;
  call->Finish(&st, reinterpret_cast<void*>(3));
  ASSERT_TRUE(cq.Next(&tag, &ok));
  EXPECT_EQ(st.error_code(), grpc::StatusCode::UNIMPLEMENTED) << st.error_message();
  cq.Shutdown();
  while (cq.Next(&tag, &ok)) {
  }
}

TEST(TfPluginTransportE2E, AClientWithoutAlpnIsRefused) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  RawAnswer a = post(host, "/tfplugin5.Provider/GetMetadata", framed(""), {}, /*alpn=*/false);
  EXPECT_NE(a.result, CURLE_OK);
  EXPECT_EQ(a.headers.count("grpc-status"), 0u);
  tfplugin5::GetProviderSchema::Response resp;
  EXPECT_TRUE(host.getSchema(&resp).ok());  // the plugin serves on
}

// A raw connection to the plugin's unix socket.
int connectRaw(TestHost& host) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& path = host.handshake().address;
  std::copy(path.begin(), path.end(), addr.sun_path);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(TfPluginTransportE2E, PeersWithoutACompleteTlsHandshakeLeaveThePluginServing) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  struct Case {
    const char* name;
    std::string sent;
    bool closedByPlugin;  // the plugin ends the connection; otherwise it waits for the rest
  };
  const Case cases[] = {
      {"a connection that sends nothing", "", false},
      {"a TLS record cut short", std::string("\x16\x03\x01\x02\x00\x01", 6), false},
      {"HTTP/2 without TLS", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", true},
      {"bytes that are not TLS", std::string(64, 'x'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = connectRaw(host);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.sent.size()));
    // Other calls are served while this connection is held open.
    tfplugin5::GetProviderSchema::Response resp;
    EXPECT_TRUE(host.getSchema(&resp).ok());
    if (c.closedByPlugin) {
      timeval guard{20, 0};  // only so that a fault fails the test instead of hanging it
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
      char buf[256];
      ssize_t n = 0;
      while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
      }
      EXPECT_TRUE(n == 0 || errno == ECONNRESET) << std::strerror(errno);
    }
    ::close(fd);
  }
  EXPECT_TRUE(host.running());
}

// A provider configuration whose password is `n` bytes long, as Terraform sends it.
std::string configWithPassword(size_t n) {
  sdk::Type type = sdk::ImpliedType(ferrox::Provider().schema);
  nlohmann::json doc = {
      {"address", "127.0.0.1"}, {"username", "admin"}, {"password", std::string(n, 'p')}};
  sdk::DecodeError err;
  auto v = sdk::decodeJson(type, doc.dump(), &err);
  return sdk::encodeDynamic(v ? *v : sdk::Value::Null(type)).msgpack;
}

TEST(TfPluginTransportE2E, LargeMessagesFlowBothWays) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  // The prepared configuration comes back as it went: 64 MiB each way.
  tfplugin5::PrepareProviderConfig::Request req;
  req.mutable_config()->set_msgpack(configWithPassword(64u << 20));
  tfplugin5::PrepareProviderConfig::Response resp;
  grpc::Status st =
      host.provider().PrepareProviderConfig(TestHost::context(60000ms).get(), req, &resp);
  ASSERT_TRUE(st.ok()) << st.error_code() << " " << st.error_message();
  EXPECT_EQ(resp.prepared_config().msgpack(), req.config().msgpack());
}

TEST(TfPluginTransportE2E, CallsTheClientAbandonsLeaveThePluginServing) {
  TestHost host;
  std::string error;
  ASSERT_TRUE(host.start(&error)) << error;
  tfplugin5::PrepareProviderConfig::Request big;
  big.mutable_config()->set_msgpack(configWithPassword(32u << 20));
  struct Case {
    const char* name;
    std::chrono::milliseconds deadline;  // the client resets the stream when it passes
  };
  for (const Case& c :
       {Case{"while its request is being sent", 1ms}, Case{"while it is answered", 60ms}}) {
    SCOPED_TRACE(c.name);
    tfplugin5::PrepareProviderConfig::Response resp;
    grpc::Status st =
        host.provider().PrepareProviderConfig(TestHost::context(c.deadline).get(), big, &resp);
    if (!st.ok()) {
      EXPECT_EQ(st.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    }
    tfplugin5::GetProviderSchema::Response schema;
    EXPECT_TRUE(host.getSchema(&schema).ok());
  }
  EXPECT_TRUE(host.running());
}

}  // namespace
