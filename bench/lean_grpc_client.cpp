/*
 * Makes one gRPC call at a time over a single HTTP/2 connection and blocks until the call's stream
 * closes. The constructor connects the socket, does the TLS handshake if the handshake line
 * carries a certificate, and sends the HTTP/2 settings. Each call then frames its request, submits
 * it, and lets flush() and readSome() move bytes between nghttp2 and the socket. nghttp2 does no
 * I/O itself: it runs the static callbacks from within those two, and they find the running call
 * through call_. The first connection failure stays in error_ and makes later calls return at
 * once.
 */
#include "lean_grpc_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "tfplugin/GrpcWire.h"

namespace bench {

namespace {

// Windows large enough that no answer waits for a WINDOW_UPDATE.
constexpr int32_t kWindow = 16 * 1024 * 1024;
// ALPN's wire form puts a length byte before each protocol name, here 2 for "h2".
constexpr unsigned char kH2[] = {2, 'h', '2'};

// The result only points at name and value, so both must live until the request is submitted;
// nghttp2 copies them then, as no NO_COPY flag is set.
nghttp2_nv header(const char* name, const std::string& value) {
  return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name)),
                    reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), std::strlen(name),
                    value.size(), NGHTTP2_NV_FLAG_NONE};
}

// Reports the oldest queued error and drops the rest, so that a later failure does not show stale
// ones. Gives "" when the queue is empty.
std::string opensslError() {
  char buf[256] = "";
  if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

// A socket connected to the handshake's address ("tcp" host:port or "unix" path); -1 on failure.
int connectTo(const testsupport::Handshake& handshake) {
  if (handshake.network == "unix") {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that addr{} already holds: with Linux's
    // 108-byte sun_path, 107 characters is the longest accepted.
    if (handshake.address.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, handshake.address.data(), handshake.address.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }
  size_t colon = handshake.address.rfind(':');
  if (colon == std::string::npos) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::atoi(handshake.address.c_str() + colon + 1)));
  // Takes a numeric IPv4 address only; a host name such as "localhost" fails here, since nothing
  // is resolved.
  if (inet_pton(AF_INET, handshake.address.substr(0, colon).c_str(), &addr.sin_addr) != 1)
    return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  // Without this, Nagle's algorithm could hold a small write back until an earlier one is
  // acknowledged, and the wait would count in the measured call.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

// What one call gathers from its stream.
struct LeanGrpcClient::Call {
  int32_t stream = -1;
  // Borrowed from call(), message prefix included; `sent` counts the bytes of it already handed to
  // nghttp2.
  const std::string* request = nullptr;
  size_t sent = 0;
  std::string body;  // the answer's DATA: framed messages
  std::string httpStatus, grpcStatus, grpcMessage;
  bool closed = false;
  // The HTTP/2 error code the stream closed with; 0 is a normal end.
  uint32_t resetCode = 0;
};

LeanGrpcClient::LeanGrpcClient(const testsupport::Handshake& handshake,
                               const testsupport::ClientIdentity& identity) {
  if (!connect(handshake, identity) && error_.empty()) error_ = "cannot connect to the plugin";
}

// Also cleans up after a connect() that stopped halfway, since whatever was not reached is still
// null or -1. The socket closes last because SSL_shutdown still writes to it.
LeanGrpcClient::~LeanGrpcClient() {
  if (session_) nghttp2_session_del(session_);
  if (ssl_) {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) ::close(fd_);
}

bool LeanGrpcClient::connect(const testsupport::Handshake& handshake,
                             const testsupport::ClientIdentity& identity) {
  fd_ = connectTo(handshake);
  if (fd_ < 0) return fail("cannot connect to " + handshake.address);
  if (!handshake.certPem.empty()) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    BIO* cert = BIO_new_mem_buf(identity.certPem.data(), static_cast<int>(identity.certPem.size()));
    BIO* key = BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size()));
    BIO* peer =
        BIO_new_mem_buf(handshake.certPem.data(), static_cast<int>(handshake.certPem.size()));
    X509* own = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    X509* trusted = PEM_read_bio_X509(peer, nullptr, nullptr, nullptr);
    // The chain stops at the first null or failure. The context and its store take their own
    // references, so the local ones are freed on both outcomes; the free functions accept null.
    bool usable = own && pkey && trusted && SSL_CTX_use_certificate(ctx_, own) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx_, pkey) == 1 &&
                  X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx_), trusted) == 1;
    X509_free(own);
    EVP_PKEY_free(pkey);
    X509_free(trusted);
    BIO_free(cert);
    BIO_free(key);
    BIO_free(peer);
    if (!usable) return fail("unusable TLS identity: " + opensslError());
    // Lets verification end at the plugin's certificate itself, even when it is not a self-signed
    // root.
    X509_STORE_set_flags(SSL_CTX_get_cert_store(ctx_), X509_V_FLAG_PARTIAL_CHAIN);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_alpn_protos(ctx_, kH2, sizeof kH2);
    ssl_ = SSL_new(ctx_);
    SSL_set_tlsext_host_name(ssl_, "localhost");
    // SNI above only sends the name; this makes verification compare it with the certificate.
    SSL_set1_host(ssl_, "localhost");
    SSL_set_fd(ssl_, fd_);
    if (SSL_connect(ssl_) != 1) return fail("TLS handshake with the plugin: " + opensslError());
    const unsigned char* proto = nullptr;
    unsigned int len = 0;
    SSL_get0_alpn_selected(ssl_, &proto, &len);
    // len stays 0 when the server selected no protocol, so a null proto is never compared.
    if (len != 2 || std::memcmp(proto, "h2", 2) != 0) return fail("the plugin chose no h2");
  }

  nghttp2_session_callbacks* cbs = nullptr;
  nghttp2_session_callbacks_new(&cbs);
  nghttp2_session_callbacks_set_on_header_callback(cbs, onHeader);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, onData);
  nghttp2_session_callbacks_set_on_stream_close_callback(cbs, onStreamClose);
  int rv = nghttp2_session_client_new(&session_, cbs, this);
  // The session has its own copy of the callbacks, so this is freed whether or not the session was
  // made.
  nghttp2_session_callbacks_del(cbs);
  if (rv != 0) {
    session_ = nullptr;
    return fail("cannot make an HTTP/2 session");
  }
  const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
                                             {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kWindow}};
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  // The setting above covers each stream's window only; the connection's own window (stream 0) is
  // separate and would stay at 65,535 bytes.
  nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, kWindow);
  return flush();  // the preface and settings go out now, as a host's do
}

bool LeanGrpcClient::fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool LeanGrpcClient::flush() {
  const uint8_t* data = nullptr;
  ssize_t n;
  // Each chunk is valid only until the next mem_send, so it is copied. Gathering them first lets a
  // request's HEADERS and DATA leave in one write.
  while ((n = nghttp2_session_mem_send(session_, &data)) > 0)
    out_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  if (n < 0) return fail(std::string("HTTP/2: ") + nghttp2_strerror(static_cast<int>(n)));
  size_t at = 0;
  while (at < out_.size()) {
    // MSG_NOSIGNAL turns a broken plain socket into an error return; SSL_write has no such flag,
    // so the process has to ignore SIGPIPE.
    ssize_t w = ssl_ ? SSL_write(ssl_, out_.data() + at, static_cast<int>(out_.size() - at))
                     : ::send(fd_, out_.data() + at, out_.size() - at, MSG_NOSIGNAL);
    if (w <= 0) return fail("the connection to the plugin broke while writing");
    at += static_cast<size_t>(w);
  }
  out_.clear();
  return true;
}

bool LeanGrpcClient::readSome() {
  uint8_t buf[16384];
  ssize_t n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return fail("the plugin closed the connection");
  // Runs the callbacks before it returns, so the call may already be marked closed when readSome()
  // comes back.
  ssize_t used = nghttp2_session_mem_recv(session_, buf, static_cast<size_t>(n));
  if (used < 0) return fail(std::string("HTTP/2: ") + nghttp2_strerror(static_cast<int>(used)));
  return true;
}

bool LeanGrpcClient::call(const std::string& path, const std::string& request, std::string* answer,
                          std::string* why) {
  if (!connected()) {
    *why = error_;
    return false;
  }
  std::string framed;
  tfplugin::AppendFramed(request, &framed);

  Call c;
  c.request = &framed;
  // Named variables rather than temporaries, because header() keeps pointers into them. gRPC
  // requires "te: trailers".
  const std::string post = "POST", scheme = ssl_ ? "https" : "http", authority = "localhost",
                    grpc = "application/grpc", trailers = "trailers";
  const nghttp2_nv nva[] = {header(":method", post),      header(":scheme", scheme),
                            header(":path", path),        header(":authority", authority),
                            header("content-type", grpc), header("te", trailers)};
  nghttp2_data_provider body{};
  body.read_callback = readRequest;
  c.stream = nghttp2_submit_request(session_, nullptr, nva, std::size(nva), &body, &c);
  if (c.stream < 0) {
    *why = std::string("HTTP/2: ") + nghttp2_strerror(c.stream);
    return false;
  }
  // Must precede flush(), which pulls the body through readRequest and so needs call_.
  call_ = &c;
  // What the session owes the plugin once the answer is in (acknowledgements) goes out with
  // the next request.
  bool ok = flush();
  while (ok && !c.closed) {
    ok = readSome();
    // Sends acknowledgements and any body the plugin's flow control held back. With a 65,535-byte
    // window, a 100,000-byte request goes out in part, and the rest follows once a WINDOW_UPDATE
    // has been read.
    if (ok && !c.closed && nghttp2_session_want_write(session_)) ok = flush();
  }
  // c is a local, so the pointer must not outlive this call; the header, data and close callbacks
  // ignore a null call_.
  call_ = nullptr;
  if (!ok) {
    *why = error_;
    return false;
  }
  if (c.resetCode != 0) {
    *why = path + ": the plugin reset the stream (" + std::to_string(c.resetCode) + ")";
    return false;
  }
  if (c.httpStatus != "200") {
    *why = path + ": HTTP status " + c.httpStatus;
    return false;
  }
  // Also catches an answer that ended without a grpc-status, as the string is then empty.
  if (c.grpcStatus != "0") {
    *why = path + ": gRPC status " + c.grpcStatus + " " + c.grpcMessage;
    return false;
  }
  constexpr size_t kPrefix = tfplugin::kMessagePrefixBytes;
  // The first prefix byte is gRPC's compression flag. The size test comes first so that neither it
  // nor the length is read from a short body.
  if (c.body.size() < kPrefix || c.body[0] != 0) {
    *why = path + ": no uncompressed message in the answer";
    return false;
  }
  // Equality refuses both a truncated message and a second one: with gRPC's five-byte prefix, a
  // 100-byte message needs exactly 105 bytes.
  if (c.body.size() != kPrefix + tfplugin::FramedLength(c.body)) {
    *why = path + ": the answer is not one whole message";
    return false;
  }
  answer->assign(c.body, kPrefix, std::string::npos);
  return true;
}

int LeanGrpcClient::onHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                             size_t namelen, const uint8_t* value, size_t valuelen, uint8_t,
                             void* self) {
  // Runs for the opening headers and for the trailers alike, so the HTTP status and the later gRPC
  // status gather in the same Call.
  Call* c = static_cast<LeanGrpcClient*>(self)->call_;
  if (c == nullptr || frame->hd.stream_id != c->stream) return 0;
  std::string_view n(reinterpret_cast<const char*>(name), namelen);
  std::string v(reinterpret_cast<const char*>(value), valuelen);
  if (n == ":status") c->httpStatus = v;
  if (n == "grpc-status") c->grpcStatus = v;
  if (n == "grpc-message") c->grpcMessage = v;
  return 0;
}

int LeanGrpcClient::onData(nghttp2_session*, uint8_t, int32_t stream, const uint8_t* data,
                           size_t len, void* self) {
  Call* c = static_cast<LeanGrpcClient*>(self)->call_;
  // A message may be split across chunks at any byte, so they are only joined here and checked
  // once the stream has closed.
  if (c != nullptr && stream == c->stream) c->body.append(reinterpret_cast<const char*>(data), len);
  return 0;
}

int LeanGrpcClient::onStreamClose(nghttp2_session*, int32_t stream, uint32_t error, void* self) {
  Call* c = static_cast<LeanGrpcClient*>(self)->call_;
  if (c != nullptr && stream == c->stream) {
    c->closed = true;
    c->resetCode = error;
  }
  return 0;
}

ssize_t LeanGrpcClient::readRequest(nghttp2_session*, int32_t, uint8_t* buf, size_t length,
                                    uint32_t* flags, nghttp2_data_source*, void* self) {
  Call* c = static_cast<LeanGrpcClient*>(self)->call_;
  // With a length of 16,384, a 20,000-byte request goes as 16,384 bytes and then 3,616 with EOF,
  // which ends the request side of the stream.
  size_t n = std::min(length, c->request->size() - c->sent);
  std::memcpy(buf, c->request->data() + c->sent, n);
  c->sent += n;
  if (c->sent == c->request->size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(n);
}

}  // namespace bench
