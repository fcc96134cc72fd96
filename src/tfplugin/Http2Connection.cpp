/*
 * Moves bytes between a socket and an nghttp2 session and turns request streams into calls.
 * Inbound, service() feeds the session, whose callbacks fill one Stream per request and, at its
 * end, start a call through a hook or answer directly. Outbound, answers are only queued on the
 * Stream; send() makes nghttp2 pull them through readAnswer into out_, and writes that to the
 * socket. So complete(), pushStdio(), endStdio() and goAway() put nothing on the wire themselves:
 * send() or service() must follow. A connection goes from handshake to serving to finishing, and
 * closed_ stops it at any point.
 */
#include "tfplugin/Http2Connection.h"

#include <openssl/err.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "tfplugin/GrpcWire.h"
#include "tfplugin/StdoutPipe.h"
#include "tfplugin/TlsServer.h"

namespace tfplugin {

namespace {

// The flow-control windows the plugin grants (per stream and for the connection): large, so a
// message of hundreds of megabytes flows without waiting for window updates.
constexpr int32_t kWindow = 1 << 30;
// Bytes taken from nghttp2 before they are written.
constexpr size_t kWriteBatch = 64 * 1024;

// The casts only satisfy nghttp2's non-const field type. With NV_FLAG_NONE nghttp2 copies name and
// value during the submit call, so the viewed strings need to live just until then.
nghttp2_nv header(std::string_view name, std::string_view value) {
  return {reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
          NGHTTP2_NV_FLAG_NONE};
}

Http2Connection* of(void* self) { return static_cast<Http2Connection*>(self); }

}  // namespace

// The state of one request and its answer. The map in the connection owns it through a unique_ptr,
// so its address stays fixed while nghttp2 holds it as the answer's data source.
struct Http2Connection::Stream {
  int32_t id = 0;
  std::string path, method, contentType, encoding;
  std::string body;          // the request bytes
  bool answered = false;     // an answer was submitted: what else comes is ignored
  bool requestDone = false;  // the host ended its side
  // The HTTP answer to a request that is not gRPC's, given when the request has ended.
  const char* httpRefusal = nullptr;
  bool refuseRest = false;           // answered while the host still sends a request over the limit
  bool stdio = false;                // a stdio stream, fed by pushStdio
  std::shared_ptr<CallContext> ctx;  // while its call runs
  // The answer: framed pieces not yet taken by nghttp2, then the trailers.
  std::deque<std::string> pending;
  // How much of pending.front() nghttp2 has already taken.
  size_t frontPos = 0;
  // Bytes in `pending` not yet taken; pushStdio measures a slow reader by it.
  size_t queued = 0;
  bool ending = false;  // every message is queued: the trailers follow
  // readAnswer had nothing to give and nghttp2 has parked the stream; whoever queues more must
  // clear this and resume the data.
  bool deferred = false;
  RpcStatus status;
};

Http2Connection::Http2Connection(int fd, SSL_CTX* tls, const Services& services, Hooks hooks)
    : fd_(fd), services_(services), hooks_(std::move(hooks)) {
  if (tls != nullptr) {
    ssl_ = SSL_new(tls);
    // An early return leaves session_ null, which ready() reports; the destructor still frees ssl_
    // and closes the socket.
    if (ssl_ == nullptr || SSL_set_fd(ssl_, fd) != 1) {
      ERR_clear_error();
      return;
    }
    SSL_set_accept_state(ssl_);
  } else {
    handshaken_ = true;
  }
  nghttp2_session_callbacks* cbs = nullptr;
  if (nghttp2_session_callbacks_new(&cbs) != 0) return;
  nghttp2_session_callbacks_set_on_begin_headers_callback(cbs, onBeginHeaders);
  nghttp2_session_callbacks_set_on_header_callback(cbs, onHeader);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, onDataChunk);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, onFrame);
  nghttp2_session_callbacks_set_on_frame_send_callback(cbs, onFrameSent);
  nghttp2_session_callbacks_set_on_stream_close_callback(cbs, onStreamClose);
  int rv = nghttp2_session_server_new(&session_, cbs, this);
  nghttp2_session_callbacks_del(cbs);
  if (rv != 0) {
    session_ = nullptr;
    return;
  }
  const nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 1000},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kWindow},
  };
  // Only queued here: the settings leave with the first send() after the handshake.
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  // The initial window setting covers streams only; the connection's own window, stream 0, has to
  // be raised separately or it would throttle them all.
  nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, kWindow);
}

Http2Connection::~Http2Connection() {
  // Must come first: close() still needs the session and the hooks.
  close();
  if (session_ != nullptr) nghttp2_session_del(session_);
  if (ssl_ != nullptr) SSL_free(ssl_);
  ::close(fd_);
}

void Http2Connection::close() {
  if (closed_) return;
  closed_ = true;
  for (auto& [id, s] : streams_) {
    if (s->ctx) s->ctx->Cancel();
    if (s->stdio) hooks_.stdioChanged(false);
  }
  if (session_ != nullptr) {
    for (auto& [id, s] : streams_) nghttp2_session_set_stream_user_data(session_, id, nullptr);
  }
  // The session may still hold answers whose data source points at these streams. closed_ is set
  // already, so service() and send() no longer run it and readAnswer cannot reach them.
  streams_.clear();
  stdio_.clear();
}

Http2Connection::Stream* Http2Connection::find(int32_t stream) const {
  auto it = streams_.find(stream);
  return it == streams_.end() ? nullptr : it->second.get();
}

int Http2Connection::onBeginHeaders(nghttp2_session* session, const nghttp2_frame* frame,
                                    void* self) {
  // Trailers sent by the host also arrive as HEADERS, but with another category; they must not
  // replace the Stream that the request opened.
  if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
  auto s = std::make_unique<Stream>();
  s->id = frame->hd.stream_id;
  nghttp2_session_set_stream_user_data(session, s->id, s.get());
  of(self)->streams_[s->id] = std::move(s);
  return 0;
}

int Http2Connection::onHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                              size_t namelen, const uint8_t* value, size_t valuelen, uint8_t,
                              void* self) {
  if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
  Stream* s = of(self)->find(frame->hd.stream_id);
  if (s == nullptr) return 0;
  std::string_view n(reinterpret_cast<const char*>(name), namelen);
  std::string v(reinterpret_cast<const char*>(value), valuelen);
  if (n == ":path") {
    s->path = std::move(v);
  } else if (n == ":method") {
    s->method = std::move(v);
  } else if (n == "content-type") {
    s->contentType = std::move(v);
  } else if (n == "grpc-encoding") {
    s->encoding = std::move(v);
  }
  return 0;
}

int Http2Connection::onDataChunk(nghttp2_session*, uint8_t, int32_t stream, const uint8_t* data,
                                 size_t len, void* self) {
  Http2Connection* c = of(self);
  Stream* s = c->find(stream);
  // Bytes for a stream already answered or due to be refused are dropped here, so they take no
  // memory.
  if (s == nullptr || s->answered || s->httpRefusal != nullptr) return 0;
  const bool hadPrefix = s->body.size() >= kMessagePrefixBytes;
  s->body.append(reinterpret_cast<const char*>(data), len);
  // Runs once, when the chunk arrives that completes the prefix. The declared length then sizes
  // the buffer in one step instead of by repeated growth, but only if it is within the limit, so a
  // huge declared length reserves nothing.
  if (!hadPrefix && s->body.size() >= kMessagePrefixBytes) {
    uint32_t length = FramedLength(s->body);
    if (length <= kMaxMessageBytes) s->body.reserve(kMessagePrefixBytes + length);
  }
  // The declared length alone is enough to refuse, before the message itself has arrived. The
  // second test catches a body that outgrows the limit although its first message declares a small
  // length.
  if (s->body.size() >= kMessagePrefixBytes &&
      (FramedLength(s->body) > kMaxMessageBytes ||
       s->body.size() > kMessagePrefixBytes + kMaxMessageBytes)) {
    s->refuseRest = true;
    c->answerError(*s,
                   {RpcCode::ResourceExhausted, "the request message is larger than the limit of " +
                                                    std::to_string(kMaxMessageBytes) + " bytes"});
  }
  return 0;
}

int Http2Connection::onFrame(nghttp2_session*, const nghttp2_frame* frame, void* self) {
  Http2Connection* c = of(self);
  if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) return 0;
  Stream* s = c->find(frame->hd.stream_id);
  if (s == nullptr) return 0;
  const bool ended = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
  // Recorded even for an answered stream, because onFrameSent reads it to decide whether the host
  // still has to be stopped.
  if (ended) s->requestDone = true;
  if (s->answered) return 0;
  // A request for a method the plugin does not serve is answered at once, as gRPC servers do
  // (a host's stream that never ends, like the broker's, gets its UNIMPLEMENTED); one that is
  // not gRPC's at all is answered once the host has sent it (what it sends is dropped).
  if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
    if (s->method != "POST") {
      s->httpRefusal = "405";
    } else if (s->contentType.rfind("application/grpc", 0) != 0) {
      // rfind from position 0 is a prefix test, so "application/grpc+proto" passes as well.
      s->httpRefusal = "415";
    } else if (c->services_.find(s->path) == nullptr) {
      c->answerError(*s, {RpcCode::Unimplemented, "unknown method " + s->path});
      return 0;
    }
  }
  // The end flag may sit on the last DATA frame, on the request HEADERS or on trailers; each leads
  // here, and the `answered` test above keeps a stream from being answered twice.
  if (ended) c->requestEnded(*s);
  return 0;
}

// An answer to a request over the limit, complete before the request: the host is told to stop
// sending it (RST_STREAM with NO_ERROR, as HTTP/2 provides for).
int Http2Connection::onFrameSent(nghttp2_session* session, const nghttp2_frame* frame, void* self) {
  if ((frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) ||
      (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) == 0)
    return 0;
  Stream* s = of(self)->find(frame->hd.stream_id);
  // Waits until the frame that ends the answer has been sent; a reset submitted earlier could cut
  // off the status the host should read.
  if (s != nullptr && s->refuseRest && !s->requestDone)
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, s->id, NGHTTP2_NO_ERROR);
  return 0;
}

// Decides what a fully received request becomes: an HTTP refusal, a gRPC error, an open stdio
// stream or a call handed to the event loop.
void Http2Connection::requestEnded(Stream& s) {
  if (s.httpRefusal != nullptr) return answerHttp(s, s.httpRefusal);
  const Method* method = services_.find(s.path);
  if (method == nullptr) return;
  std::vector<std::string_view> messages;
  RpcStatus framing = SplitMessages(s.body, s.encoding, 1, &messages);
  if (!framing.ok()) return answerError(s, framing);
  if (method->kind == Method::Kind::Stdio) {
    // Swapping with an empty string gives the buffer back, where clear() could keep its capacity
    // for as long as the stream is open.
    std::string().swap(s.body);
    s.stdio = true;
    s.answered = true;
    stdio_.insert(s.id);
    startAnswer(s);
    // Reported last, so a pushStdio made from within the hook already finds the stream registered
    // and its answer begun.
    hooks_.stdioChanged(true);
    return;
  }
  if (messages.empty()) return answerError(s, {RpcCode::Internal, "no request message"});
  // Shared between the stream and the call: if the host resets the stream, onStreamClose cancels
  // the call through it, and the call's copy stays valid after the Stream is gone. The answer
  // finds its way back by stream id, not by pointer.
  s.ctx = std::make_shared<CallContext>();
  hooks_.startCall(s.id, *method, std::move(s.body), s.ctx);
  std::string().swap(s.body);
}

void Http2Connection::answerError(Stream& s, const RpcStatus& status) {
  s.answered = true;
  s.ctx.reset();
  std::string().swap(s.body);
  const std::string code = std::to_string(static_cast<int>(status.code));
  const std::string message = PercentEncode(status.message);
  std::vector<nghttp2_nv> nva = {header(":status", "200"),
                                 header("content-type", "application/grpc"),
                                 header("grpc-status", code)};
  if (!message.empty()) nva.push_back(header("grpc-message", message));
  // Without a data provider nghttp2 sets END_STREAM on the HEADERS, so status and message travel
  // in this single frame.
  nghttp2_submit_response(session_, s.id, nva.data(), nva.size(), nullptr);
}

void Http2Connection::answerHttp(Stream& s, const char* httpStatus) {
  s.answered = true;
  std::string().swap(s.body);
  const nghttp2_nv nva[] = {header(":status", httpStatus)};
  nghttp2_submit_response(session_, s.id, nva, std::size(nva), nullptr);
}

// Sends the headers and makes the Stream the source of the body. What is in `pending`, now or
// later, is pulled by readAnswer, so a stdio answer can start with nothing queued.
void Http2Connection::startAnswer(Stream& s) {
  const nghttp2_nv nva[] = {header(":status", "200"), header("content-type", "application/grpc"),
                            header("grpc-accept-encoding", "identity")};
  nghttp2_data_provider data;
  data.source.ptr = &s;
  data.read_callback = readAnswer;
  nghttp2_submit_response(session_, s.id, nva, std::size(nva), &data);
}

void Http2Connection::submitTrailers(Stream& s) {
  const std::string code = std::to_string(static_cast<int>(s.status.code));
  const std::string message = PercentEncode(s.status.message);
  std::vector<nghttp2_nv> nva = {header("grpc-status", code)};
  if (!message.empty()) nva.push_back(header("grpc-message", message));
  nghttp2_submit_trailer(session_, s.id, nva.data(), nva.size());
}

// Copies queued pieces into nghttp2's frame buffer, across piece borders. With pieces of 5 and
// 20000 bytes and a length of 16384, the first call takes 5 + 16379 and leaves frontPos at 16379;
// the next takes the remaining 3621.
ssize_t Http2Connection::readAnswer(nghttp2_session*, int32_t, uint8_t* buf, size_t length,
                                    uint32_t* flags, nghttp2_data_source* source, void* self) {
  auto& s = *static_cast<Stream*>(source->ptr);
  size_t n = 0;
  while (n < length && !s.pending.empty()) {
    const std::string& front = s.pending.front();
    size_t take = std::min(length - n, front.size() - s.frontPos);
    std::memcpy(buf + n, front.data() + s.frontPos, take);
    n += take;
    s.frontPos += take;
    s.queued -= take;
    if (s.frontPos == front.size()) {
      s.pending.pop_front();
      s.frontPos = 0;
    }
  }
  if (s.pending.empty()) {
    if (s.ending) {
      *flags |= NGHTTP2_DATA_FLAG_EOF | NGHTTP2_DATA_FLAG_NO_END_STREAM;
      s.ending = false;
      of(self)->submitTrailers(s);
    } else if (n == 0) {
      // With nothing to send and no end in sight, nghttp2 stops asking until
      // nghttp2_session_resume_data is called for this stream.
      s.deferred = true;
      return NGHTTP2_ERR_DEFERRED;
    }
  }
  return static_cast<ssize_t>(n);
}

int Http2Connection::onStreamClose(nghttp2_session*, int32_t stream, uint32_t, void* self) {
  Http2Connection* c = of(self);
  auto it = c->streams_.find(stream);
  if (it == c->streams_.end()) return 0;
  // A context still present means the call is running, since complete() drops it; a stream that
  // closes after its answer therefore cancels nothing.
  if (it->second->ctx) it->second->ctx->Cancel();
  // Copied because erase() frees the Stream, and the hook should run only after both containers
  // have forgotten it.
  const bool stdio = it->second->stdio;
  c->stdio_.erase(stream);
  c->streams_.erase(it);
  if (stdio) c->hooks_.stdioChanged(false);
  return 0;
}

void Http2Connection::complete(int32_t stream, CallResult result) {
  Stream* s = find(stream);
  // A result may arrive after the host reset the stream or the connection closed; it is then
  // dropped.
  if (s == nullptr || s->answered || closed_) return;
  s->ctx.reset();
  if (!result.status.ok()) return answerError(*s, result.status);
  s->answered = true;
  for (auto& m : result.messages) {
    std::string prefix = FramePrefix(m.size());
    // Counted before the move, which leaves m without its content. Prefix and message stay
    // separate pieces, so a large message is not copied just to put its prefix in front.
    s->queued += prefix.size() + m.size();
    s->pending.push_back(std::move(prefix));
    s->pending.push_back(std::move(m));
  }
  s->status = std::move(result.status);
  s->ending = true;
  startAnswer(*s);
}

void Http2Connection::pushStdio(const std::string& framed) {
  for (int32_t id : stdio_) {
    Stream* s = find(id);
    // A stream whose host reads too slowly misses this message as a whole, which keeps the framing
    // intact; the other streams still get it.
    if (s == nullptr || s->ending || s->queued + framed.size() > StdoutPipe::kQueueLimit) continue;
    s->pending.push_back(framed);
    s->queued += framed.size();
    if (s->deferred) {
      s->deferred = false;
      nghttp2_session_resume_data(session_, id);
    }
  }
}

void Http2Connection::endStdio() {
  for (int32_t id : stdio_) {
    Stream* s = find(id);
    if (s == nullptr) continue;
    s->pending.clear();
    s->frontPos = 0;
    s->queued = 0;
    s->status = RpcStatus::OK();
    s->ending = true;
    // A parked stream is not asked for data again by itself, so without the resume its trailers
    // would never leave.
    if (s->deferred) {
      s->deferred = false;
      nghttp2_session_resume_data(session_, id);
    }
  }
}

void Http2Connection::goAway() {
  if (session_ == nullptr || closed_) return;
  // The last processed stream id tells the host which of its requests were taken up; later ones it
  // may repeat elsewhere.
  nghttp2_submit_goaway(session_, NGHTTP2_FLAG_NONE,
                        nghttp2_session_get_last_proc_stream_id(session_), NGHTTP2_NO_ERROR,
                        nullptr, 0);
}

// Returns the bytes read, 0 when the socket has nothing now, and -1 at the end or on an error. A
// plain read() gives 0 at end of file, which becomes -1 here.
ssize_t Http2Connection::readSome(char* buf, size_t n) {
  if (ssl_ != nullptr) {
    int r = SSL_read(ssl_, buf, static_cast<int>(std::min<size_t>(n, INT_MAX)));
    if (r > 0) return r;
    int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ) return 0;
    if (e == SSL_ERROR_WANT_WRITE) {
      wantWrite_ = true;
      return 0;
    }
    // OpenSSL's error queue belongs to the thread, not the connection: a leftover entry could make
    // SSL_get_error misjudge the next connection.
    ERR_clear_error();
    return -1;
  }
  for (;;) {
    ssize_t r = ::read(fd_, buf, n);
    if (r > 0) return r;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }
}

ssize_t Http2Connection::writeSome(const char* buf, size_t n) {
  if (ssl_ != nullptr) {
    int r = SSL_write(ssl_, buf, static_cast<int>(std::min<size_t>(n, INT_MAX)));
    if (r > 0) return r;
    int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return 0;
    ERR_clear_error();
    return -1;
  }
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE could end
    // the process.
    ssize_t r = ::send(fd_, buf, n, MSG_NOSIGNAL);
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

// nghttp2 wants neither to read nor to write once a GOAWAY is out and no stream is left; bytes
// already moved to out_ are unknown to it and are checked here.
bool Http2Connection::over() const {
  return session_ != nullptr && outPos_ == out_.size() &&
         nghttp2_session_want_read(session_) == 0 && nghttp2_session_want_write(session_) == 0;
}

void Http2Connection::finish() {
  if (finishing_) return;
  finishing_ = true;
  wantWrite_ = false;
  if (ssl_ != nullptr && handshaken_) {
    SSL_shutdown(ssl_);  // close_notify; the host's own is not waited for
    ERR_clear_error();
  }
  ::shutdown(fd_, SHUT_WR);
}

bool Http2Connection::handshake() {
  int r = SSL_do_handshake(ssl_);
  if (r != 1) {
    int e = SSL_get_error(ssl_, r);
    // Cleared only after SSL_get_error, which looks at the queue to classify the failure.
    ERR_clear_error();
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      wantWrite_ = e == SSL_ERROR_WANT_WRITE;
      // True means "not failed" and not "done": callers must still look at handshaken_.
      return true;
    }
    return false;  // a refused certificate, no ALPN "h2", or the host gone
  }
  if (!NegotiatedHttp2(ssl_)) return false;
  handshaken_ = true;
  wantWrite_ = false;
  return true;
}

bool Http2Connection::service() {
  if (closed_ || session_ == nullptr) return false;
  // Reads the socket directly, past TLS, since the content no longer matters. True while the host
  // may still send, false at its end of file or on an error.
  if (finishing_) {
    char drop[16 * 1024];
    for (;;) {
      ssize_t r = ::read(fd_, drop, sizeof drop);
      if (r > 0) continue;
      if (r < 0 && errno == EINTR) continue;
      return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  if (!handshaken_) {
    if (!handshake()) return false;
    if (!handshaken_) return true;
  }
  bool peerGone = false;
  char buf[64 * 1024];
  // Read until nothing is left: bytes OpenSSL has already taken from the socket would not make it
  // readable again, so stopping early could strand them.
  for (;;) {
    ssize_t n = readSome(buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      peerGone = true;
      break;
    }
    if (nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(buf),
                                 static_cast<size_t>(n)) < 0)
      return false;
    if (closed_) return false;
  }
  // Tried even when reading has ended, because a host that shut only its write side can still
  // receive.
  if (!send()) return false;
  return !peerGone;
}

bool Http2Connection::send() {
  if (closed_ || session_ == nullptr) return false;
  if (finishing_) return true;
  if (!handshaken_) {
    // A handshake that waits for the socket to take its bytes goes on once it can.
    if (wantWrite_ && !handshake()) return false;
    if (!handshaken_) return true;
  }
  wantWrite_ = false;
  for (;;) {
    // The batch is refilled only when fully written. A refused SSL_write is thus repeated with the
    // same bytes at the same address, as OpenSSL by default demands.
    if (outPos_ == out_.size()) {
      out_.clear();
      outPos_ = 0;
      while (out_.size() < kWriteBatch) {
        const uint8_t* data = nullptr;
        ssize_t n = nghttp2_session_mem_send(session_, &data);
        if (n < 0) return false;
        if (n == 0) break;
        // The pointer from nghttp2 is valid only until its next send call, hence the copy.
        // Gathering frames also saves a write per small frame; the last one may carry the batch
        // past kWriteBatch.
        out_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
      }
      if (out_.empty()) {
        std::string().swap(out_);  // an idle connection holds no batch buffer
        break;
      }
    }
    ssize_t n = writeSome(out_.data() + outPos_, out_.size() - outPos_);
    if (n < 0) return false;
    if (n == 0) {
      wantWrite_ = true;
      return true;
    }
    // A partial write just advances: if 40000 of 65536 bytes are accepted, the next write offers
    // the other 25536.
    outPos_ += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace tfplugin
