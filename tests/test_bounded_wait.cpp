// The window's bounded wait: it ends with the work, at its limit, or at once at a stop signal,
// and a wait that gave up tells the work's thread so.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "kit/stop_signals.h"
#include "platform/window/bounded_wait.h"

namespace {

using platform::window::BoundedWait;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(BoundedWait, EndsWithTheWorkOrAtItsLimit) {
  auto wait = std::make_shared<BoundedWait>();
  std::thread work([wait] {
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(wait->finish());
  });
  EXPECT_EQ(wait->wait(10s), BoundedWait::Result::Finished);
  work.join();

  // Work that never comes: the limit, after which the work's finish() is told nobody waits.
  BoundedWait never;
  const auto start = Clock::now();
  EXPECT_EQ(never.wait(50ms), BoundedWait::Result::TimedOut);
  EXPECT_GE(Clock::now() - start, 50ms);
  EXPECT_FALSE(never.finish());
}

TEST(BoundedWait, AStopSignalEndsItAtOnceUnlessItCameBefore) {
  const pc::StopSignals signals;
  BoundedWait wait;
  std::thread signaller([] {
    std::this_thread::sleep_for(10ms);
    std::raise(SIGTERM);
  });
  const auto start = Clock::now();
  EXPECT_EQ(wait.wait(60s), BoundedWait::Result::Stopped);
  EXPECT_LT(Clock::now() - start, 30s) << "the signal did not end the wait";
  signaller.join();
  // A wait that leaves signals alone (the run already ended by one) goes on to its limit.
  BoundedWait after;
  EXPECT_EQ(after.wait(20ms, false), BoundedWait::Result::TimedOut);
}

}  // namespace
