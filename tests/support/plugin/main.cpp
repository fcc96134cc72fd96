// The plugin built for tests only: the provider as the release serves it, plus test hooks
// that the release binary never carries.
//
// Stdout flood: with FERROX_PLUGIN_TEST_STDOUT_FLOOD=N set, the process writes N bytes without
// a newline to its standard output 0.3 s after the handshake and then the line
// "[DEBUG] stdout flood of N bytes written" to standard error, so tests can show that such
// output never blocks anything. With FERROX_PLUGIN_TEST_STDOUT_FLOOD_REPEAT=1 as well, it
// writes the N bytes again every 0.1 s until the process ends, so that a stream opened at any
// time (however slowly the host sets it up) receives some of them.
//
// Exchange limits: with FERROX_PLUGIN_TEST_EXCHANGE_SECONDS=N (whole seconds, N > 0), every
// exchange with the device may wait N seconds to connect, N seconds for each byte and N seconds
// in all, instead of the release plugin's limits (a test of a reply that comes too late then
// takes seconds, not minutes).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "client/Http.h"
#include "ferrox/provider.h"
#include "tfplugin/Serve.h"
#include "util/writeall.h"

namespace {

using util::writeAll;

void startStdoutFlood() {
  const char* text = std::getenv("FERROX_PLUGIN_TEST_STDOUT_FLOOD");
  if (text == nullptr || *text == '\0') return;
  long long total = std::atoll(text);
  if (total <= 0) return;
  const char* repeat = std::getenv("FERROX_PLUGIN_TEST_STDOUT_FLOOD_REPEAT");
  bool again = repeat != nullptr && std::string(repeat) == "1";
  std::thread([total, again] {
    // A moment's delay, so a host that opens the stdio stream at once has it open by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string block(64 * 1024, 'x');
    bool told = false;
    do {
      long long left = total;
      while (left > 0) {
        size_t n =
            static_cast<size_t>(std::min<long long>(left, static_cast<long long>(block.size())));
        if (!writeAll(1, block.substr(0, n))) break;
        left -= static_cast<long long>(n);
      }
      if (!told) {
        writeAll(2, "[DEBUG] stdout flood of " + std::to_string(total - left) + " bytes written\n");
        told = true;
      }
      if (again) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (again);
  }).detach();
}

void shortenExchangeLimits() {
  const char* text = std::getenv("FERROX_PLUGIN_TEST_EXCHANGE_SECONDS");
  long seconds = text ? std::atol(text) : 0;
  if (seconds <= 0) return;
  client::SetExchangeLimits(
      {.connectSeconds = seconds, .idleSeconds = seconds, .totalSeconds = seconds});
}

}  // namespace

int main() {
  shortenExchangeLimits();
  return tfplugin::Serve({.ProviderFunc = ferrox::Provider, .AfterHandshake = startStdoutFlood});
}
