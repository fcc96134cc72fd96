// PromptStream: the TCP connection under an exchange's TLS, made so that the device never waits
// on this side. Nagle's algorithm is off (TCP_NODELAY), so the TLS Finished and the request
// leave at once, and every read first re-arms quick acknowledgements (TCP_QUICKACK), so whatever
// the device sends is acknowledged at once instead of after the kernel's delayed-ACK timer (up
// to 40 ms on Linux). Without the second, a device whose web server keeps Nagle's algorithm on
// holds its reply until the session tickets it sent after the handshake, or the headers it wrote
// before the body, have been acknowledged. The kernel leaves quick-ACK mode on its own (sending
// data may end it), so the option is set again before every read that follows data read or
// sent, the reads inside the TLS layer included.
// The socket is non-blocking; OpenSSL reads and writes it through a BIO of this stream, and a
// read or write that would block comes back to the caller, which waits (wait) for the socket,
// a deadline and, while connecting, Terraform's Stop (client/Stop.h). The stream also holds the
// exchange's CPU turn (client/CpuTurn.h): it is given up while a wait lasts.
// One exchange's stream; used on its thread only.
#pragma once

#include <openssl/bio.h>
#include <sys/socket.h>

#include <boost/system/error_code.hpp>
#include <chrono>

#include "client/CpuTurn.h"

namespace client {

class PromptStream {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Waited { Ready, TimedOut, Stopped };

  PromptStream() = default;
  ~PromptStream() { close(); }
  PromptStream(const PromptStream&) = delete;
  PromptStream& operator=(const PromptStream&) = delete;

  // Connects to one address, waiting until `until` (and, with `stoppable`, a Stop). The cause
  // when it fails: a system error, beast's timeout, or asio's operation_aborted after a Stop.
  // No descriptor left is too_many_files_open(_in_system).
  boost::system::error_code connect(const sockaddr* address, socklen_t length,
                                    Clock::time_point until, bool stoppable);

  // Once connected: no Nagle on this side.
  void noDelay();

  // A new BIO that reads and writes the socket, never blocking; its owner (the TLS session it is
  // given to) frees it, and the stream must outlive it.
  BIO* bio();

  // Waits until the socket is readable (`forWrite` false) or writable, `until` passes or, with
  // `stoppable`, the exchanges are stopped. The CPU turn is given up meanwhile.
  Waited wait(bool forWrite, Clock::time_point until, bool stoppable);

  // The system error of the last read or write of the BIO that failed (0: none, or the peer
  // closed the connection).
  int lastErrno() const { return lastErrno_; }
  // True once the peer closed the connection (a read found its end).
  bool ended() const { return ended_; }

  CpuTurn& turn() noexcept { return turn_; }

  void close();

 private:
  static int bioWrite(BIO* bio, const char* data, int length);
  static int bioRead(BIO* bio, char* data, int length);
  static long bioCtrl(BIO* bio, int command, long number, void* pointer);

  void setOption(int option);

  int fd_ = -1;
  bool acksArmed_ = false;  // TCP_QUICKACK is set and nothing was read or sent since
  int lastErrno_ = 0;
  bool ended_ = false;
  CpuTurn turn_;
};

}  // namespace client
