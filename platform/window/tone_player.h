#pragma once
// The beep on the audio device: a square tone played in the background while the program goes
// on. The device, and the audio library with its client of the sound server, is open only
// while a tone plays (an open device keeps a thread busy even in silence); opening it is quick
// enough that the tone starts within a clock tick. Without a device, with a sound server that does
// not answer, or muted, the beep is silent.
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
  // Seconds until idle() would close the device (infinity while it is closed): when a wait
  // must end for it.
  double secondsToIdle() const;
  // Waits until the tone has been heard to its end (at most about 2 s, not past a stop signal),
  // then closes the device.
  void drain();
  bool open() const { return device_ != 0; }
  // An open of the device was given up while the audio library still works on it: the
  // library must then be left as it is at the end.
  bool abandoned() const { return abandoned_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool openDevice();
  // Opens the device on a thread of its own, so that a sound server that never answers is
  // given up after a while or at a stop signal (0 then, as when there is no device).
  SDL_AudioDeviceID openBounded(const SDL_AudioSpec& want, SDL_AudioSpec& have);
  void close();
  static void fill(void* self, Uint8* stream, int length);

  const bool muted_;
  bool unavailable_ = false;  // opening failed once: the beep stays silent
  bool abandoned_ = false;    // an open was given up
  SDL_AudioDeviceID device_ = 0;
  int sampleRate_ = 48000;
  int bufferSamples_ = 1024;   // samples per device buffer: about 21 ms
  Clock::time_point heardBy_;  // when the tone's last samples have left the device
  SquareTone tone_;
};

}  // namespace platform::window
