#pragma once
// A demonstration of the 256-colour screen and the PC's own devices: 256 colours set through
// the DAC ports, the border through the attribute controller, a line, an outline box and a
// filled box, text made with the text functions, and a ball that keeps moving while one tone
// plays through `sound` and another through the timer and speaker ports. Ends at a key.
#include "services/services.h"

namespace vgademo {

// Frames of the ball's run, one a clock tick, and the frames at which the tones start and the
// speaker is turned off again.
inline constexpr int kFrames = 36;
inline constexpr int kSoundFrame = 4, kSoundTicks = 9;
inline constexpr int kSpeakerOnFrame = 16, kSpeakerOffFrame = 25;
inline constexpr double kSoundFrequency = 440, kSpeakerFrequency = 880;

// The demonstration; without `sound` it plays no tone and is otherwise the same (for the check
// that the tones do not hold it up).
void runDemo(svc::Services& s, bool sound = true);

}  // namespace vgademo
