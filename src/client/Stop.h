// Terraform's Stop (Ctrl-C) for the exchanges with the device: once stopped, no exchange sends
// its request any more, and exchanges still connecting give up at once; an exchange that has
// sent its request runs on within its deadline, so that what the device did is recorded.
// Process-wide; thread-safe.
#pragma once

namespace client {

// Stops the exchanges: sets the stop and makes StopSignal readable.
void StopExchanges();
bool ExchangesStopped();
// Exchanges may send again (for tests that stop and go on in one process).
void ResumeExchanges();

// A descriptor that is readable while the exchanges are stopped, for a wait to poll beside its
// socket (one for the process, made at the first call; a forked child makes its own). -1 when
// none could be made: a wait then looks at ExchangesStopped in short steps.
int StopSignal();

}  // namespace client
