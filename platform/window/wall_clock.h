#pragma once
// The window host's clock: real time since the start, and the PC tick count of the time of day.
#include <chrono>
#include <cstdint>

namespace platform::window {

using Clock = std::chrono::steady_clock;

inline Clock::duration toDuration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

class WallClock {
 public:
  // Starts counting now, at the local time of day.
  void start();
  double elapsed(Clock::time_point t) const {
    return std::chrono::duration<double>(t - start_).count();
  }
  // PC timer ticks since local midnight at `t`.
  std::uint32_t ticks(Clock::time_point t) const;
  // How long from `t` until the next tick begins.
  Clock::duration toNextTick(Clock::time_point t) const;

 private:
  Clock::time_point start_ = Clock::now();
  double startOfDay_ = 0;  // seconds past local midnight at the start
};

}  // namespace platform::window
