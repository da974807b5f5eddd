#include "platform/window/tone_player.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/window/messages.h"

namespace platform::window {

namespace {

// Standard error sent to /dev/null for as long as the object lives: audio libraries (ALSA
// above all) print their own complaints about missing devices, several lines each.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
  ~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

}  // namespace

TonePlayer::~TonePlayer() {
  close();
}

bool TonePlayer::openDevice() {
  if (device_) return true;
  if (muted_ || unavailable_) return false;
  {
    QuietStderr quiet;
    if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{}, have{};
      want.freq = sampleRate_;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = static_cast<Uint16>(bufferSamples_);
      want.callback = &TonePlayer::fill;
      want.userdata = this;
      device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
      if (device_) {
        sampleRate_ = have.freq;
        bufferSamples_ = have.samples;
      }
    }
  }
  if (!device_) {
    unavailable_ = true;
    say("no audio device; the beep is silent");
  }
  return device_ != 0;
}

void TonePlayer::close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  tone_.stop();
}

void TonePlayer::fill(void* self, Uint8* stream, int length) {
  static_cast<TonePlayer*>(self)->tone_.fill(reinterpret_cast<std::int16_t*>(stream),
                                             length / static_cast<int>(sizeof(std::int16_t)));
}

void TonePlayer::start(double frequency, double seconds) {
  const bool wasOpen = device_ != 0;
  if (!openDevice()) return;
  SDL_LockAudioDevice(device_);
  tone_.start(frequency, seconds, sampleRate_);
  SDL_UnlockAudioDevice(device_);
  if (!wasOpen) SDL_PauseAudioDevice(device_, 0);
  // Heard to its end one tone and two device buffers from now.
  heardBy_ =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         seconds + 2.0 * bufferSamples_ / sampleRate_ + 0.02));
}

void TonePlayer::idle() {
  if (device_ && !tone_.playing() && Clock::now() >= heardBy_) close();
}

void TonePlayer::drain() {
  if (!device_) return;
  auto giveUp = Clock::now() + std::chrono::seconds(2);
  while (tone_.playing() && Clock::now() < giveUp) SDL_Delay(5);
  // The tone's last samples are still in the device's buffer.
  SDL_Delay(static_cast<Uint32>(2000 * bufferSamples_ / sampleRate_ + 10));
  close();
}

}  // namespace platform::window
