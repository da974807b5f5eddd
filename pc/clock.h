#pragma once
/// @file
/// The PC clock and the display's blink rhythm: timer constants and clock arithmetic.
#include <cstdint>

namespace pc {

/// The programmable interval timer counts 1193180 Hz; the BIOS clock ticks every 65536 counts
/// (about 18.2 times a second) and counts ticks since midnight.
inline constexpr std::uint32_t kTimerHz = 1193180;
inline constexpr std::uint32_t kTimerCountsPerTick = 65536;  ///< timer counts in one clock tick
inline constexpr double kTicksPerSecond = double{kTimerHz} / kTimerCountsPerTick;  ///< about 18.2
inline constexpr double kSecondsPerTick = double{kTimerCountsPerTick} / kTimerHz;  ///< about 0.055
inline constexpr std::uint32_t kSecondsPerDay = 86400;  ///< seconds from midnight to midnight

/// The tick count at a whole number of seconds past midnight: floor(seconds x 1193180 / 65536).
constexpr std::uint32_t ticksAtSecond(std::uint64_t secondsOfDay) {
  return static_cast<std::uint32_t>(secondsOfDay * kTimerHz / kTimerCountsPerTick);
}
/// Ticks in a day: the count goes back to 0 at midnight.
inline constexpr std::uint32_t kTicksPerDay = ticksAtSecond(kSecondsPerDay);
inline constexpr std::uint32_t kNoonTicks = ticksAtSecond(12 * 3600);  ///< 12:00:00

/// The speaker's tone for a timer divisor: the timer's rate divided by it.
constexpr double toneFrequency(unsigned divisor) {
  return double{kTimerHz} / divisor;
}

/// Ticks since midnight at `elapsed` seconds after a start at `startOfDay` seconds past local
/// midnight; the count goes back to 0 at every midnight.
std::uint32_t ticksAt(double startOfDay, double elapsed);

/// Seconds since the last local midnight now, by the system's clock and time zone: where a real
/// clock starts its count.
double localSecondsOfDay();

/// Seconds after the start until the next tick begins (always > 0).
double secondsToNextTick(double startOfDay, double elapsed);

/// The VGA refresh in text mode: blinking characters change every 16 frames, the cursor every 8.
inline constexpr double kRefreshHz = 70.0;
/// @{
/// Frames of one blink phase: of blinking characters, of the cursor.
inline constexpr int kBlinkFrames = 16, kCursorFrames = 8;
/// @}

/// Whether blinking characters (or the cursor) are in their visible phase `elapsed` seconds
/// after the start, and how long until a phase of `framesPerPhase` frames ends.
/// @{
bool blinkVisible(double elapsed);
bool cursorVisible(double elapsed);
double secondsToPhaseChange(double elapsed, int framesPerPhase);
/// @}

}  // namespace pc
