// One host connection of the plugin's server: HTTP/2 (nghttp2) over a non-blocking socket,
// with TLS (OpenSSL) when the server has a TLS context, carrying gRPC calls. Each request
// stream names a method by its path; its request bytes are gathered until the host ends its
// side, then a call is handed to the event loop (Hooks::startCall) and its answer comes back
// through complete(). The stdio streams are fed by pushStdio. The answer of a call is HEADERS
// (:status 200, content-type application/grpc), the messages as DATA, and the trailers
// grpc-status and grpc-message; an error before any message is a trailers-only answer. HTTP/2's
// own frames (SETTINGS, PING, WINDOW_UPDATE, GOAWAY, RST_STREAM) are nghttp2's. Used by the
// event loop's thread only.
#pragma once

#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "tfplugin/Rpc.h"
#include "tfplugin/Services.h"

namespace tfplugin {

class Http2Connection {
 public:
  struct Hooks {
    // The request of a call is complete: `body` holds its one framed message (validated).
    std::function<void(int32_t stream, const Method& method, std::string body,
                       std::shared_ptr<CallContext> ctx)>
        startCall;
    // A stdio stream opened (true) or closed (false).
    std::function<void(bool opened)> stdioChanged;
  };

  // Takes `fd` (a connected, non-blocking socket); `tls` null: plaintext.
  Http2Connection(int fd, SSL_CTX* tls, const Services& services, Hooks hooks);
  ~Http2Connection();
  Http2Connection(const Http2Connection&) = delete;
  Http2Connection& operator=(const Http2Connection&) = delete;

  // False when the connection could not be set up.
  bool ready() const { return session_ != nullptr; }
  int fd() const { return fd_; }

  // Reads and sends what the socket allows. False once the connection is over (the host
  // closed it, an error, a failed TLS handshake, or nothing is left after GOAWAY).
  bool service();
  // Sends what is queued (and goes on with a TLS handshake that waits to write); false as
  // service().
  bool send();
  // Whether the socket refused bytes that wait to be sent (the loop then waits for it).
  bool wantsWrite() const { return wantWrite_; }
  // Whether the HTTP/2 session is over (after GOAWAY, no stream left) with everything sent.
  bool over() const;
  // Ends the connection gracefully once it is over: TLS close_notify and the socket's write
  // side shut, then what the host still sends is read and dropped until it closes its side
  // (service() then returns false). Closing at once instead could reset the connection while
  // the host has not yet read the last answers.
  void finish();
  bool finishing() const { return finishing_; }

  // The answer of the call on `stream` (nothing when the host reset it meanwhile).
  void complete(int32_t stream, CallResult result);
  // One framed StdioData message for every open stdio stream that has room for it.
  void pushStdio(const std::string& framed);
  // Ends the stdio streams (status OK).
  void endStdio();
  // No new streams; the open ones finish.
  void goAway();
  // Cancels what is still running and reports the stdio streams closed; before destruction.
  void close();

 private:
  struct Stream;

  static int onBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* self);
  static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                      size_t namelen, const uint8_t* value, size_t valuelen, uint8_t flags,
                      void* self);
  static int onDataChunk(nghttp2_session*, uint8_t flags, int32_t stream, const uint8_t* data,
                         size_t len, void* self);
  static int onFrame(nghttp2_session*, const nghttp2_frame* frame, void* self);
  static int onFrameSent(nghttp2_session*, const nghttp2_frame* frame, void* self);
  static int onStreamClose(nghttp2_session*, int32_t stream, uint32_t error, void* self);
  static ssize_t readAnswer(nghttp2_session*, int32_t stream, uint8_t* buf, size_t length,
                            uint32_t* flags, nghttp2_data_source* source, void* self);

  Stream* find(int32_t stream) const;
  void requestEnded(Stream& s);
  void answerError(Stream& s, const RpcStatus& status);
  void answerHttp(Stream& s, const char* httpStatus);
  void startAnswer(Stream& s);
  void submitTrailers(Stream& s);
  // Takes the TLS handshake as far as the socket allows (handshaken_ once it is done); false
  // when it failed.
  bool handshake();
  ssize_t readSome(char* buf, size_t n);
  ssize_t writeSome(const char* buf, size_t n);

  int fd_;
  SSL* ssl_ = nullptr;
  bool handshaken_ = false;
  const Services& services_;
  Hooks hooks_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, std::unique_ptr<Stream>> streams_;
  std::set<int32_t> stdio_;
  std::string out_;  // bytes taken from nghttp2, not yet written
  size_t outPos_ = 0;
  bool wantWrite_ = false;
  bool closed_ = false;
  bool finishing_ = false;
};

}  // namespace tfplugin
