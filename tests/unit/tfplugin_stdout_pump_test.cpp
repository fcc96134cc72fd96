// The stdout pump's consumers: the stdio stream must not sit out its poll interval once the
// plugin shuts down, or every Terraform command waits that long for each plugin process.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tfplugin/StdoutPump.h"

namespace tfplugin {
namespace {

TEST(TfPluginStdoutPump, ReleaseWakesAWaitingConsumerAtOnce) {
  auto pump = std::make_shared<StdoutPump>();  // never started: fd 1 stays as it is
  auto sub = std::make_shared<StdoutPump::Subscription>(*pump);
  std::promise<std::optional<std::string>> got;
  std::future<std::optional<std::string>> result = got.get_future();
  // The consumer waits far longer than the test may run; only release() can end its wait.
  std::thread([pump, sub, got = std::move(got)]() mutable {
    got.set_value(sub->next(std::chrono::hours(1)));
  }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it start waiting
  pump->release();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the consumer still waits after release()";
  EXPECT_FALSE(result.get().has_value());
  // Later calls do not wait either.
  EXPECT_FALSE(sub->next(std::chrono::hours(1)).has_value());
}

}  // namespace
}  // namespace tfplugin
