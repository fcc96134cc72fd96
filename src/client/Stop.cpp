#include "client/Stop.h"

#include <atomic>

namespace client {
namespace {

std::atomic<bool> stopped{false};

}  // namespace

void StopExchanges() { stopped = true; }
bool ExchangesStopped() { return stopped.load(); }
void ResumeExchanges() { stopped = false; }

}  // namespace client
