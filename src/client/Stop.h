// Terraform's Stop (Ctrl-C) for the exchanges with the device: once stopped, no exchange sends
// its request any more, and exchanges still connecting give up at once; an exchange that has
// sent its request runs on within its deadline, so that what the device did is recorded.
// Process-wide; thread-safe.
#pragma once

namespace client {

void StopExchanges();
bool ExchangesStopped();
// Exchanges may send again (for tests that stop and go on in one process).
void ResumeExchanges();

}  // namespace client
