#pragma once
// The beep on the audio device: a square tone played in the background while the program goes
// on. The device is open only while a tone plays (an open device keeps a thread busy even in
// silence); opening it is quick enough that the tone starts within a clock tick. Without a
// device, or muted, the beep is silent.
#include <SDL2/SDL_audio.h>

#include <chrono>

#include "platform/window/tone.h"

namespace platform::window {

class TonePlayer {
 public:
  explicit TonePlayer(bool muted) : muted_(muted) {}
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;
  ~TonePlayer();

  void start(double frequency, double seconds);
  // Closes the device once the tone has been heard to its end; cheap, called often.
  void idle();
  // Waits until the tone has been heard to its end (at most about 2 s, not past a stop signal),
  // then closes the device.
  void drain();
  bool open() const { return device_ != 0; }

 private:
  using Clock = std::chrono::steady_clock;
  bool openDevice();
  void close();
  static void fill(void* self, Uint8* stream, int length);

  const bool muted_;
  bool unavailable_ = false;  // opening failed once: the beep stays silent
  SDL_AudioDeviceID device_ = 0;
  int sampleRate_ = 48000;
  int bufferSamples_ = 1024;   // samples per device buffer: about 21 ms
  Clock::time_point heardBy_;  // when the tone's last samples have left the device
  SquareTone tone_;
};

}  // namespace platform::window
