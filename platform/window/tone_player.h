#pragma once
// The beep on the audio device: a square tone played in the background while the program goes
// on. Without a device the beep is silent.
#include <SDL.h>

#include "platform/window/tone.h"

namespace platform::window {

class TonePlayer {
 public:
  TonePlayer() = default;
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;
  ~TonePlayer();

  // Opens the audio device; false when there is none (the beep is then silent).
  bool open();
  void start(double frequency, double seconds);
  // Waits until the tone has been heard to its end (at most about 2 s).
  void drain();

 private:
  static void fill(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_ = 0;
  int sampleRate_ = 48000;
  int bufferSamples_ = 1024;  // samples per device buffer: about 21 ms
  SquareTone tone_;
};

}  // namespace platform::window
