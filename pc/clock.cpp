#include "pc/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace pc {

namespace {

double secondsOfDay(double startOfDay, double elapsed) {
  return std::fmod(startOfDay + elapsed, double{kSecondsPerDay});
}

// Phases counted one way for both the phase and its end, so that the moment a phase is said to
// end is in the next phase, however the arithmetic rounds.
double phaseNumber(double elapsed, int framesPerPhase) {
  return std::floor(elapsed / (framesPerPhase / kRefreshHz));
}

bool phaseVisible(double elapsed, int framesPerPhase) {
  return static_cast<long long>(phaseNumber(elapsed, framesPerPhase)) % 2 == 0;
}

}  // namespace

double localSecondsOfDay() {
  auto now = std::chrono::system_clock::now();
  std::time_t whole = std::chrono::system_clock::to_time_t(now);
  double fraction =
      std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(whole)).count();
  std::tm local{};
  localtime_r(&whole, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

std::uint32_t ticksAt(double startOfDay, double elapsed) {
  return static_cast<std::uint32_t>(
      std::floor(secondsOfDay(startOfDay, elapsed) * kTicksPerSecond));
}

double secondsToNextTick(double startOfDay, double elapsed) {
  double now = secondsOfDay(startOfDay, elapsed);
  double next = (std::floor(now * kTicksPerSecond) + 1) / kTicksPerSecond;
  // The day's last tick ends at midnight, where the count starts again.
  if (next > kSecondsPerDay) next = kSecondsPerDay;
  double left = next - now;
  return left > 0 ? left : 1e-6;
}

bool blinkVisible(double elapsed) {
  return phaseVisible(elapsed, kBlinkFrames);
}
bool cursorVisible(double elapsed) {
  return phaseVisible(elapsed, kCursorFrames);
}

double secondsToPhaseChange(double elapsed, int framesPerPhase) {
  const double phase = phaseNumber(elapsed, framesPerPhase);
  const double next = (phase + 1) * (framesPerPhase / kRefreshHz);
  double left = next - elapsed;
  if (!(left > 0)) left = 1e-6;
  if (phaseNumber(elapsed + left, framesPerPhase) <= phase) left += 1e-9;
  return left;
}

}  // namespace pc
