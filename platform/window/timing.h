#pragma once
// The PC clock and the display's blink rhythm, as functions of time.
#include <cstdint>

namespace platform::window {

// The PC timer: 1193180 / 65536 ticks per second, counted from local midnight.
constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
constexpr double kSecondsPerDay = 86400.0;

// Ticks since midnight at `elapsed` seconds after a start at `startOfDay` seconds past local
// midnight; the count goes back to 0 at every midnight.
std::uint32_t ticksAt(double startOfDay, double elapsed);

// Seconds after the start until the next tick begins (always > 0).
double secondsToNextTick(double startOfDay, double elapsed);

// The VGA refresh in text mode: blinking characters change every 16 frames, the cursor every 8.
constexpr double kRefreshHz = 70.0;
constexpr int kBlinkFrames = 16, kCursorFrames = 8;

// Whether blinking characters (or the cursor) are in their visible phase `elapsed` seconds
// after the start, and how long until that phase ends.
bool blinkVisible(double elapsed);
bool cursorVisible(double elapsed);
double secondsToPhaseChange(double elapsed, int framesPerPhase);

}  // namespace platform::window
