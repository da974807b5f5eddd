/*
 * Turns time points into PC ticks from the time of day that start reads once, so start must come
 * before the other two.
 */
#include "platform/window/wall_clock.h"

#include "pc/clock.h"

namespace platform::window {

void WallClock::start() {
  start_ = Clock::now();
  startOfDay_ = pc::localSecondsOfDay();
}

std::uint32_t WallClock::ticks(Clock::time_point t) const {
  return pc::ticksAt(startOfDay_, elapsed(t));
}

Clock::duration WallClock::toNextTick(Clock::time_point t) const {
  return toDuration(pc::secondsToNextTick(startOfDay_, elapsed(t)));
}

}  // namespace platform::window
