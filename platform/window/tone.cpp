/*
 * Counts a tone down in samples while a running phase picks the sign of each. start must not
 * overlap fill; TonePlayer holds the device lock for that.
 */
#include "platform/window/tone.h"

#include <cmath>

namespace platform::window {

void SquareTone::start(double frequency, double seconds, int sampleRate) {
  // 1000 Hz for 0.5 s at 48000 gives a step of 1/48 and 24000 samples.
  step_ = frequency / sampleRate;
  phase_ = 0;
  remaining_.store(std::llround(seconds * sampleRate));
}

void SquareTone::fill(std::int16_t* out, int count) {
  long long left = remaining_.load();
  for (int i = 0; i < count; ++i) {
    if (left <= 0) {
      out[i] = 0;
      continue;
    }
    out[i] = phase_ < 0.5 ? kLevel : static_cast<std::int16_t>(-kLevel);
    phase_ += step_;
    if (phase_ >= 1) phase_ -= 1;
    --left;
  }
  remaining_.store(left);
}

}  // namespace platform::window
