// Terraform's Stop (Ctrl-C) for the exchanges with the device: once stopped, no exchange sends
// its request any more, and exchanges still connecting give up at once; an exchange that has
// sent its request runs on within its deadline, so that what the device did is recorded.
// Process-wide; thread-safe.
#pragma once

#include <functional>

namespace client {

// Stops the exchanges: sets the stop, makes StopSignal readable and calls every listener's
// interrupt.
void StopExchanges();
bool ExchangesStopped();
// Exchanges may send again (for tests that stop and go on in one process).
void ResumeExchanges();

// A descriptor that is readable while the exchanges are stopped, for a wait to poll beside its
// socket (one for the process, made at the first call; a forked child makes its own). -1 when
// none could be made: a wait then looks at ExchangesStopped in short steps.
int StopSignal();

// For the lifetime of the object, `interrupt` is called when StopExchanges is (on the thread
// that calls it; at once when the exchanges are stopped already). It must not block.
class StopListener {
 public:
  explicit StopListener(std::function<void()> interrupt);
  ~StopListener();
  StopListener(const StopListener&) = delete;
  StopListener& operator=(const StopListener&) = delete;

 private:
  std::function<void()> interrupt_;
};

}  // namespace client
