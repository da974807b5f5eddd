#include "platform/window/tone_player.h"

#include <chrono>
#include <cstdint>

namespace platform::window {

TonePlayer::~TonePlayer() {
  if (device_) SDL_CloseAudioDevice(device_);
}

bool TonePlayer::open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = sampleRate_;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(bufferSamples_);
  want.callback = &TonePlayer::fill;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) return false;
  sampleRate_ = have.freq;
  bufferSamples_ = have.samples;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void TonePlayer::fill(void* self, Uint8* stream, int length) {
  static_cast<TonePlayer*>(self)->tone_.fill(reinterpret_cast<std::int16_t*>(stream),
                                             length / static_cast<int>(sizeof(std::int16_t)));
}

void TonePlayer::start(double frequency, double seconds) {
  if (!device_) return;
  SDL_LockAudioDevice(device_);
  tone_.start(frequency, seconds, sampleRate_);
  SDL_UnlockAudioDevice(device_);
}

void TonePlayer::drain() {
  if (!device_ || !tone_.playing()) return;
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (tone_.playing() && std::chrono::steady_clock::now() < giveUp) SDL_Delay(5);
  // The tone's last samples are still in the device's buffer.
  SDL_Delay(static_cast<Uint32>(2000 * bufferSamples_ / sampleRate_ + 10));
}

}  // namespace platform::window
