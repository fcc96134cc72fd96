/*
 * Opens a non-blocking TCP socket and hands it to OpenSSL through a custom BIO whose callbacks
 * make one system call each. A call that would block only sets the BIO's retry flag, and the
 * caller then uses wait before repeating it. The callbacks reach the stream through the BIO's data
 * pointer and leave their findings in lastErrno_, ended_ and acksArmed_. connect comes first,
 * since the options and the callbacks all act on its descriptor.
 */
#include "client/PromptStream.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <cerrno>
#include <climits>
#include <thread>

#include "client/Stop.h"

namespace client {
namespace {

boost::system::error_code systemError(int e) { return {e, boost::system::system_category()}; }

}  // namespace

boost::system::error_code PromptStream::connect(const sockaddr* address, socklen_t length,
                                                Clock::time_point until, bool stoppable) {
  // Drops the socket of an earlier attempt, so one stream can try several addresses in turn.
  close();
  fd_ = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd_ < 0) return systemError(errno);
  if (::connect(fd_, address, length) == 0) return {};
  // A connect interrupted by a signal goes on in the background just as one in progress does, so
  // both are waited for.
  if (errno != EINPROGRESS && errno != EINTR) {
    // Saved first: closing the descriptor may overwrite errno.
    int e = errno;
    close();
    return systemError(e);
  }
  // The socket turns writable when the attempt ends, whether it succeeded or failed; SO_ERROR
  // below tells which.
  Waited waited = wait(true, until, stoppable);
  if (waited != Waited::Ready) {
    close();
    if (waited == Waited::Stopped) return boost::asio::error::operation_aborted;
    return boost::beast::error::timeout;
  }
  int e = 0;
  socklen_t size = sizeof e;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &e, &size) != 0) e = errno;
  if (e != 0) {
    close();
    return systemError(e);
  }
  return {};
}

void PromptStream::noDelay() { setOption(TCP_NODELAY); }

BIO* PromptStream::bio() {
  // Built once, on the first call, and shared by the BIOs of all streams. If that fails, the null
  // stays and each later call returns null too.
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "prompt stream");
    if (!m) return m;
    BIO_meth_set_create(m, [](BIO* bio) {
      // OpenSSL refuses to read or write a BIO that is not marked as initialised.
      BIO_set_init(bio, 1);
      return 1;
    });
    BIO_meth_set_write(m, bioWrite);
    BIO_meth_set_read(m, bioRead);
    BIO_meth_set_ctrl(m, bioCtrl);
    return m;
  }();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (bio) BIO_set_data(bio, this);
  return bio;
}

PromptStream::Waited PromptStream::wait(bool forWrite, Clock::time_point until, bool stoppable) {
  turn_.release();
  Waited waited = Waited::Ready;
  // The loop is left by break, never by return, so that the turn given up above is taken back on
  // each way out.
  for (;;) {
    if (stoppable && ExchangesStopped()) {
      waited = Waited::Stopped;
      break;
    }
    // Rounded up: with 0.4 ms left, rounding down would give 0 and report a timeout before the
    // deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      waited = Waited::TimedOut;
      break;
    }
    int stop = stoppable ? StopSignal() : -1;
    // Without a stop descriptor a stoppable wait looks at the stop in short steps.
    if (stoppable && stop < 0) left = std::min<decltype(left)>(left, 50);
    pollfd fds[2] = {{fd_, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0}, {stop, POLLIN, 0}};
    int n =
        ::poll(fds, stop >= 0 ? 2 : 1, static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
    if (n < 0 && errno != EINTR) break;  // the read or write that follows tells what is wrong
    // A step that ran out or a signal: the top of the loop decides between stop, deadline and
    // another poll.
    if (n <= 0) continue;
    if (stop >= 0 && fds[1].revents != 0) {
      if (ExchangesStopped()) continue;  // stopped: said at the top
      // A stop undone in the meantime: its descriptor is being drained.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // Errors and hang-ups count as ready too; the call that follows on the socket reports them.
    if (fds[0].revents != 0) break;
  }
  turn_.acquire();
  return waited;
}

void PromptStream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void PromptStream::setOption(int option) {
  // Best effort: a socket that refuses the option still works, only slower.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, option, &one, sizeof one);
}

int PromptStream::bioWrite(BIO* bio, const char* data, int length) {
  auto* self = static_cast<PromptStream*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
  // ends the process by default; this way it is an EPIPE error.
  ssize_t n = ::send(self->fd_, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  if (n >= 0) {
    self->acksArmed_ = false;  // sending may end quick-ACK mode
    return static_cast<int>(n);
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    BIO_set_retry_write(bio);
  } else {
    self->lastErrno_ = errno;
  }
  return -1;
}

int PromptStream::bioRead(BIO* bio, char* data, int length) {
  auto* self = static_cast<PromptStream*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  // A read that finds no data leaves the flag set, so its repetition after a wait saves the
  // setsockopt call.
  if (!self->acksArmed_) {
    self->setOption(TCP_QUICKACK);
    self->acksArmed_ = true;
  }
  ssize_t n = ::recv(self->fd_, data, static_cast<size_t>(length), 0);
  if (n > 0) {
    self->acksArmed_ = false;
    return static_cast<int>(n);
  }
  if (n == 0) {
    self->ended_ = true;
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    BIO_set_retry_read(bio);
  } else {
    self->lastErrno_ = errno;
  }
  return -1;
}

long PromptStream::bioCtrl(BIO* bio, int command, long, void*) {
  auto* self = static_cast<PromptStream*>(BIO_get_data(bio));
  switch (command) {
    case BIO_CTRL_FLUSH:
      // A result of 0 would look like a failed flush to the TLS handshake.
      return 1;  // nothing is held back: every write goes to the socket
    case BIO_CTRL_EOF:
      return self && self->ended_ ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace client
