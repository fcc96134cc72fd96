// A lean gRPC caller for the benchmarks: unary calls over one HTTP/2 connection (nghttp2's
// client side) on a blocking socket with OpenSSL, kept open between calls as Terraform keeps
// its own. It presents a client identity and trusts only the plugin's certificate from its
// handshake line (mutual TLS, the name "localhost", ALPN h2), or speaks plaintext when the line
// has no certificate. Nothing runs between calls: no threads, no completion queues; a call
// writes its request in one piece (with whatever the session still owed the plugin, such as
// acknowledgements) and reads until its stream closes. Not thread-safe.
#pragma once

#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <string>

#include "support/test_host.h"

namespace bench {

class LeanGrpcClient {
 public:
  LeanGrpcClient(const testsupport::Handshake& handshake,
                 const testsupport::ClientIdentity& identity);
  ~LeanGrpcClient();
  LeanGrpcClient(const LeanGrpcClient&) = delete;
  LeanGrpcClient& operator=(const LeanGrpcClient&) = delete;

  // False (see error()) when the connection or its TLS handshake failed, or a call broke it.
  bool connected() const { return session_ != nullptr && error_.empty(); }
  const std::string& error() const { return error_; }

  // One unary call of `path` (as "/tfplugin5.Provider/PlanResourceChange") with the serialised
  // request message. True when the answer came with grpc-status 0 and one whole message, whose
  // bytes are then in *answer; otherwise false with the reason in *why.
  bool call(const std::string& path, const std::string& request, std::string* answer,
            std::string* why);

  // The same with protobuf messages: serialises `request`, parses *response.
  template <class Request, class Response>
  bool call(const std::string& path, const Request& request, Response* response, std::string* why) {
    std::string answer;
    if (!call(path, request.SerializeAsString(), &answer, why)) return false;
    if (response->ParseFromString(answer)) return true;
    *why = "the answer of " + path + " does not decode";
    return false;
  }

 private:
  struct Call;
  static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                      size_t namelen, const uint8_t* value, size_t valuelen, uint8_t flags,
                      void* self);
  static int onData(nghttp2_session*, uint8_t flags, int32_t stream, const uint8_t* data,
                    size_t len, void* self);
  static int onStreamClose(nghttp2_session*, int32_t stream, uint32_t error, void* self);
  static ssize_t readRequest(nghttp2_session*, int32_t stream, uint8_t* buf, size_t length,
                             uint32_t* flags, nghttp2_data_source* source, void* self);

  bool connect(const testsupport::Handshake& handshake,
               const testsupport::ClientIdentity& identity);
  bool flush();     // writes what the session has to send, in one write
  bool readSome();  // one blocking read, fed to the session
  bool fail(const std::string& why);

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  nghttp2_session* session_ = nullptr;
  Call* call_ = nullptr;  // the call in progress
  std::string out_;
  std::string error_;
};

}  // namespace bench
