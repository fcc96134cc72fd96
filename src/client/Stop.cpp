#include "client/Stop.h"

#include <atomic>
#include <mutex>
#include <set>

namespace client {
namespace {

std::atomic<bool> stopped{false};

std::mutex& listenersMutex() {
  static std::mutex mu;
  return mu;
}
std::set<std::function<void()>*>& listeners() {
  static std::set<std::function<void()>*> all;
  return all;
}

}  // namespace

void StopExchanges() {
  stopped = true;
  std::lock_guard<std::mutex> lock(listenersMutex());
  for (auto* interrupt : listeners()) (*interrupt)();
}

bool ExchangesStopped() { return stopped.load(); }
void ResumeExchanges() { stopped = false; }

StopListener::StopListener(std::function<void()> interrupt) : interrupt_(std::move(interrupt)) {
  std::lock_guard<std::mutex> lock(listenersMutex());
  listeners().insert(&interrupt_);
  if (stopped) interrupt_();
}

StopListener::~StopListener() {
  std::lock_guard<std::mutex> lock(listenersMutex());
  listeners().erase(&interrupt_);
}

}  // namespace client
