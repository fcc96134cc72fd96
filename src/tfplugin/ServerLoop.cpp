/*
 * Runs the server on one thread: an epoll loop accepts the host's connections, reads and writes
 * them, and forwards what arrives on the stdout pipe. A call is handed by its connection to a
 * detached thread; its result comes back through a locked queue and an eventfd. Connections are
 * known by number, so an answer or event for one already closed finds nothing and is dropped. Once
 * the shutdown signal is triggered the loop goes from Serving to Draining to Closing, the last two
 * bounded by a deadline, and returns the number of calls still unanswered.
 */
#include "tfplugin/ServerLoop.h"

#include <malloc.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "grpc_stdio.pb.h"
#include "tfplugin/GrpcWire.h"
#include "tfplugin/Http2Connection.h"
#include "tfplugin/StdoutPipe.h"

namespace tfplugin {

namespace {

using Clock = std::chrono::steady_clock;

// The answers of the calls, handed from their threads to the loop. Shared with the threads: a
// call may end after the loop did.
class Answers {
 public:
  struct Answer {
    uint64_t connection;
    int32_t stream;
    CallResult result;
  };

  Answers() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Answers() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

  // The answer is queued before the counter is raised, so a loop woken by the counter finds it.
  void push(Answer answer) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      answers_.push_back(std::move(answer));
    }
    uint64_t one = 1;
    ssize_t written = ::write(fd_, &one, sizeof one);  // fails only on a full counter
    (void)written;
  }

  // The counter is reset before the queue is emptied. An answer pushed between the two is taken
  // now and leaves the counter raised, which costs one empty take; in the other order its wake-up
  // would be lost and the answer would lie there until the next one.
  std::vector<Answer> take() {
    uint64_t count = 0;
    ssize_t got = ::read(fd_, &count, sizeof count);
    (void)got;
    std::lock_guard<std::mutex> lock(mu_);
    return std::move(answers_);
  }

 private:
  int fd_;
  std::mutex mu_;
  std::vector<Answer> answers_;
};

// What each epoll event is about; connections are numbered from kFirstConnection.
enum Tag : uint64_t { kListener = 1, kSignal, kSignals, kAnswers, kStdout, kFirstConnection = 16 };

class Loop {
 public:
  explicit Loop(const ServerOptions& o) : o_(o), answers_(std::make_shared<Answers>()) {}
  int run();

 private:
  enum class Phase { Serving, Draining, Closing };

  void watch(int fd, uint64_t tag, uint32_t events);
  void unwatch(int fd);
  void accept();
  void readSignals();
  void readStdout();
  void takeAnswers();
  void serviceConnection(uint64_t id, bool readable);
  void settle(uint64_t id);  // after the connection did something: close it or re-arm
  void closeConnection(uint64_t id);
  void startCall(uint64_t connection, int32_t stream, const Method& method, std::string body,
                 std::shared_ptr<CallContext> ctx);
  void stdioChanged(bool opened);
  void beginEnding();
  void beginClosing();
  int timeoutMs() const;

  const ServerOptions& o_;
  std::shared_ptr<Answers> answers_;
  int epoll_ = -1;
  int listenFd_ = -1;
  struct Conn {
    std::unique_ptr<Http2Connection> c;
    bool out = false;  // EPOLLOUT armed
  };
  std::map<uint64_t, Conn> conns_;
  // Numbers are not reused, so a late answer cannot reach the wrong connection: the first gets 16,
  // the next 17, clear of the fixed tags, which end at 5.
  uint64_t nextId_ = kFirstConnection;
  // Calls started whose answer takeAnswers() has not yet taken; one whose connection has closed
  // still counts.
  int inFlight_ = 0;
  int stdioOpen_ = 0;
  Phase phase_ = Phase::Serving;
  bool ending_ = false;
  Clock::time_point deadline_;
  // Once the calls have ended and the loop has been idle a moment, the memory they freed is
  // given back to the system (malloc_trim): an idle plugin keeps only what it holds.
  bool trimDue_ = false;
  Clock::time_point trimAt_;
};

constexpr auto kTrimAfter = std::chrono::milliseconds(100);

void Loop::watch(int fd, uint64_t tag, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = tag;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
}

void Loop::unwatch(int fd) { ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr); }

void Loop::accept() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Gone before it was taken, or out of descriptors: a moment's pause, not a busy loop.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    uint64_t id = nextId_++;
    Http2Connection::Hooks hooks;
    hooks.startCall = [this, id](int32_t stream, const Method& method, std::string body,
                                 std::shared_ptr<CallContext> ctx) {
      startCall(id, stream, method, std::move(body), std::move(ctx));
    };
    hooks.stdioChanged = [this](bool opened) { stdioChanged(opened); };
    auto c = std::make_unique<Http2Connection>(fd, o_.tls, *o_.services, std::move(hooks));
    if (!c->ready()) continue;  // its destructor closes the socket
    // Watched and stored first: serviceConnection() looks the number up and may close the
    // connection at once.
    watch(fd, id, EPOLLIN);
    conns_[id].c = std::move(c);
    serviceConnection(id, true);
  }
}

void Loop::readSignals() {
  signalfd_siginfo info;
  // The descriptor must be non-blocking, as the loop ends on the read that finds nothing.
  while (::read(o_.signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (!o_.drains || o_.drains(static_cast<int>(info.ssi_signo))) o_.signal->drain();
  }
}

void Loop::readStdout() {
  char buf[StdoutPipe::kChunk];
  // A bounded amount per turn, so a flood does not keep the loop from its connections.
  for (int i = 0; i < 256; ++i) {
    ssize_t n = ::read(o_.stdoutFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      unwatch(o_.stdoutFd);  // no writer is left
      return;
    }
    if (n < 0) break;
    // Still read off the pipe, so that it does not fill up and block the writers of fd 1.
    if (stdioOpen_ == 0 || ending_) continue;
    plugin::StdioData data;
    data.set_channel(plugin::StdioData::STDOUT);
    data.set_data(buf, static_cast<size_t>(n));
    std::string framed;
    AppendFramed(data.SerializeAsString(), &framed);
    for (auto& [id, conn] : conns_) conn.c->pushStdio(framed);
  }
  // settle() may erase a connection, which would break an iteration over conns_; hence the copied
  // numbers, here and in beginEnding() and beginClosing().
  std::vector<uint64_t> ids;
  for (auto& [id, conn] : conns_) ids.push_back(id);
  for (uint64_t id : ids) settle(id);
}

void Loop::startCall(uint64_t connection, int32_t stream, const Method& method, std::string body,
                     std::shared_ptr<CallContext> ctx) {
  // Counted before the thread starts; the thread and the failure path below both push an answer,
  // so takeAnswers() brings the count back down. `method` is held by reference and must outlive
  // the thread, even one still running after the loop has ended.
  ++inFlight_;
  try {
    std::thread([answers = answers_, &method, body = std::move(body), ctx = std::move(ctx),
                 connection, stream]() mutable {
      CallResult result;
      try {
        // A body shorter than the prefix makes substr throw, which ends as an Internal status like
        // an exception from the method.
        std::string_view message = std::string_view(body).substr(kMessagePrefixBytes);
        result = method.run(body, message, *ctx);
      } catch (const std::exception& e) {
        result = {{RpcCode::Internal, std::string("the call failed: ") + e.what()}, {}};
      }
      answers->push({connection, stream, std::move(result)});
    }).detach();
  } catch (const std::system_error&) {
    answers_->push({connection,
                    stream,
                    {{RpcCode::Unavailable, "no thread could be started for the call"}, {}}});
  }
}

void Loop::takeAnswers() {
  std::vector<uint64_t> touched;
  trimDue_ = true;
  trimAt_ = Clock::now() + kTrimAfter;
  for (auto& a : answers_->take()) {
    // Counted down before the lookup: a call whose connection has gone must not hold up the
    // draining.
    --inFlight_;
    auto it = conns_.find(a.connection);
    if (it == conns_.end()) continue;
    it->second.c->complete(a.stream, std::move(a.result));
    touched.push_back(a.connection);
  }
  // Done after the whole batch; a number listed twice, or closed by its first settle(), does no
  // harm.
  for (uint64_t id : touched) settle(id);
}

void Loop::stdioChanged(bool opened) {
  if (opened) {
    ++stdioOpen_;
    return;
  }
  // The host opens one stream per connection and holds it until it closes the connection: the
  // last one ending without a shutdown of ours means the host has left.
  if (--stdioOpen_ == 0 && !o_.signal->triggered()) o_.signal->hostLeft();
}

void Loop::serviceConnection(uint64_t id, bool readable) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  bool alive = readable ? it->second.c->service() : it->second.c->send();
  if (!alive) return closeConnection(id);
  settle(id);
}

void Loop::settle(uint64_t id) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  Conn& conn = it->second;
  if (!conn.c->send()) return closeConnection(id);
  if (conn.c->over()) conn.c->finish();
  // EPOLLOUT is armed only while output waits: a socket with room is reported writable at every
  // epoll_wait, and the loop would spin.
  bool out = conn.c->wantsWrite();
  if (out != conn.out) {
    epoll_event ev{};
    ev.events = EPOLLIN | (out ? EPOLLOUT : 0u);
    ev.data.u64 = id;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, conn.c->fd(), &ev);
    conn.out = out;
  }
}

void Loop::closeConnection(uint64_t id) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  // Taken out of conns_ before close(), so whatever close() calls back no longer finds it;
  // unwatched while its descriptor is still open.
  std::unique_ptr<Http2Connection> c = std::move(it->second.c);
  conns_.erase(it);
  unwatch(c->fd());
  c->close();
}

void Loop::beginEnding() {
  ending_ = true;
  // This loop does not read the signal's descriptor, so one left readable would wake it over and
  // over.
  if (o_.signal->fd() >= 0) unwatch(o_.signal->fd());
  if (listenFd_ >= 0) {
    unwatch(listenFd_);
    ::close(listenFd_);  // no more connections
    listenFd_ = -1;
  }
  std::vector<uint64_t> ids;
  for (auto& [id, conn] : conns_) {
    conn.c->endStdio();
    ids.push_back(id);
  }
  for (uint64_t id : ids) settle(id);
  // Without onEnding the deadline is now, so run() goes on to Closing in the same turn and the
  // calls are left with kDrainTime alone, 500 ms.
  std::chrono::milliseconds callsTime(0);
  if (o_.onEnding) callsTime = o_.onEnding(o_.signal->wait());
  phase_ = Phase::Draining;
  deadline_ = Clock::now() + callsTime;
}

void Loop::beginClosing() {
  phase_ = Phase::Closing;
  deadline_ = Clock::now() + kDrainTime;
  std::vector<uint64_t> ids;
  for (auto& [id, conn] : conns_) {
    conn.c->goAway();
    ids.push_back(id);
  }
  for (uint64_t id : ids) settle(id);
}

int Loop::timeoutMs() const {
  int wait = o_.signal->fd() >= 0 ? -1 : 100;  // without the signal's descriptor: look often
  if (phase_ != Phase::Serving) {
    // The cast drops the fraction, so 1 ms is added: with 4.7 ms left the wait is 5, not 4, and
    // the loop does not wake just short of the deadline. A deadline 3 ms past gives 0.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    int ms = static_cast<int>(std::max<int64_t>(0, left.count() + 1));
    wait = wait < 0 ? ms : std::min(wait, ms);
  }
  if (trimDue_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(trimAt_ - Clock::now());
    int ms = static_cast<int>(std::max<int64_t>(0, left.count() + 1));
    wait = wait < 0 ? ms : std::min(wait, ms);
  }
  return wait;
}

int Loop::run() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0 || answers_->fd() < 0) return 0;
  listenFd_ = o_.listenFd;
  watch(listenFd_, kListener, EPOLLIN);
  if (o_.signal->fd() >= 0) watch(o_.signal->fd(), kSignal, EPOLLIN);
  if (o_.signalFd >= 0) watch(o_.signalFd, kSignals, EPOLLIN);
  watch(answers_->fd(), kAnswers, EPOLLIN);
  if (o_.stdoutFd >= 0) watch(o_.stdoutFd, kStdout, EPOLLIN);

  epoll_event events[32];
  for (;;) {
    int n = ::epoll_wait(epoll_, events, 32, timeoutMs());
    if (n < 0 && errno != EINTR) break;
    if (n == 0 && trimDue_ && inFlight_ == 0 && Clock::now() >= trimAt_) {
      trimDue_ = false;
      malloc_trim(0);
    }
    for (int i = 0; i < n; ++i) {
      const uint64_t tag = events[i].data.u64;
      switch (tag) {
        case kListener:
          if (listenFd_ >= 0) accept();
          break;
        case kSignal:
          break;  // seen below
        case kSignals:
          readSignals();
          break;
        case kAnswers:
          takeAnswers();
          break;
        case kStdout:
          readStdout();
          break;
        default:
          // A hang-up or error counts as readable, so service() meets it on the socket; a number
          // closed earlier in this batch is not found and is skipped.
          serviceConnection(tag, (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0);
          break;
      }
    }
    // The checks follow one another so that one turn can pass through several phases: with no
    // connection and no call in flight, the signal takes the loop from Serving to its end at once.
    if (!ending_ && o_.signal->triggered()) beginEnding();
    if (phase_ == Phase::Draining && (inFlight_ == 0 || Clock::now() >= deadline_)) beginClosing();
    // Closed once the host has closed its connections too (after GOAWAY it does when its last
    // call ends), so that it has read every answer before the process ends.
    if (phase_ == Phase::Closing &&
        ((conns_.empty() && inFlight_ == 0) || Clock::now() >= deadline_))
      break;
  }
  while (!conns_.empty()) closeConnection(conns_.begin()->first);
  // Still open only when epoll_wait failed; otherwise beginEnding() has closed it.
  if (listenFd_ >= 0) ::close(listenFd_);
  ::close(epoll_);
  return inFlight_;
}

}  // namespace

int RunServer(const ServerOptions& options) { return Loop(options).run(); }

}  // namespace tfplugin
