#pragma once
// The beep: a square wave of a given pitch and length, produced sample by sample for the audio
// device. Silence before and after.
#include <atomic>
#include <cstdint>

namespace platform::window {

class SquareTone {
 public:
  // Starts a tone; a tone still playing is replaced.
  void start(double frequency, double seconds, int sampleRate);
  // Writes `count` samples (mono, signed 16-bit) and moves the tone on by as many.
  void fill(std::int16_t* out, int count);
  bool playing() const { return remaining_.load() > 0; }
  void stop() { remaining_.store(0); }

 private:
  static constexpr std::int16_t kLevel = 6000;  // loud enough, far from clipping
  std::atomic<long long> remaining_{0};         // samples of the tone still to produce
  double step_ = 0;                             // cycles per sample
  double phase_ = 0;                            // 0..1 within the current cycle
};

}  // namespace platform::window
