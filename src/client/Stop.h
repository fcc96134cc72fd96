// Terraform's Stop (Ctrl-C) for the exchanges with the device: once stopped, no exchange sends
// its request any more, and exchanges still connecting give up at once; an exchange that has
// sent its request runs on within its deadline, so that what the device did is recorded.
// Process-wide; thread-safe.
#pragma once

#include <functional>

namespace client {

// Stops the exchanges: sets the stop and calls every listener's interrupt.
void StopExchanges();
bool ExchangesStopped();
// Exchanges may send again (for tests that stop and go on in one process).
void ResumeExchanges();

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
