#include "platform/window/tone_player.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

#include "kit/stop_signals.h"
#include "platform/window/bounded_wait.h"
#include "platform/window/messages.h"

namespace platform::window {

namespace {

// What the sound server is given to open the device. One answers in milliseconds and two
// seconds cover one that is starting up; a silent one (it would hold the library for half a
// minute) costs the game this pause once, as the beep then stays silent.
constexpr std::chrono::milliseconds kAnswerLimit{2000};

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
  SDL_AudioSpec want{};
  want.freq = sampleRate_;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(bufferSamples_);
  want.callback = &TonePlayer::fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  {
    QuietStderr quiet;
    device_ = openBounded(want, have);
  }
  if (device_) {
    sampleRate_ = have.freq;
    bufferSamples_ = have.samples;
  }
  if (!device_) {
    unavailable_ = true;
    if (abandoned_ && pc::caughtStopSignal() == 0) {
      pc::say("the sound server did not answer; the beep is silent");
    } else if (!abandoned_) {
      pc::say("no audio device; the beep is silent");
    }
  }
  return device_ != 0;
}

SDL_AudioDeviceID TonePlayer::openBounded(const SDL_AudioSpec& want, SDL_AudioSpec& have) {
  // What the opening thread hands over, shared with it: it may outlive the wait.
  struct Open {
    BoundedWait wait;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec have{};
  };
  auto open = std::make_shared<Open>();
  std::thread([open, want] {
    if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      open->device =
          SDL_OpenAudioDevice(nullptr, 0, &want, &open->have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    // Given up: the device is nobody's. Still paused, its callback has never run.
    if (!open->wait.finish() && open->device) SDL_CloseAudioDevice(open->device);
    // SDL keeps per-thread data (its error message) that only its own threads free.
    SDL_TLSCleanup();
  }).detach();
  if (open->wait.wait(kAnswerLimit) != BoundedWait::Result::Finished) {
    abandoned_ = true;
    return 0;
  }
  have = open->have;
  return open->device;
}

void TonePlayer::close() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  // The library's audio goes too: its client of the sound server and the threads it keeps
  // (device hotplug) would stay for the rest of the run. The next beep starts it again.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
  tone_.stop();
}

void TonePlayer::fill(void* self, Uint8* stream, int length) {
  static_cast<TonePlayer*>(self)->tone_.fill(reinterpret_cast<std::int16_t*>(stream),
                                             length / static_cast<int>(sizeof(std::int16_t)));
}

void TonePlayer::start(double frequency, double seconds) {
  if (seconds <= 0) {  // a stop: the device closes once the samples in it are heard
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    tone_.stop();
    SDL_UnlockAudioDevice(device_);
    heardBy_ =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(2.0 * bufferSamples_ / sampleRate_));
    return;
  }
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

double TonePlayer::secondsToIdle() const {
  if (!device_) return std::numeric_limits<double>::infinity();
  return std::max(0.0, std::chrono::duration<double>(heardBy_ - Clock::now()).count());
}

void TonePlayer::drain() {
  if (!device_) return;
  // A stop signal cuts the tone short.
  auto giveUp = Clock::now() + std::chrono::seconds(2);
  while (tone_.playing() && Clock::now() < giveUp && pc::caughtStopSignal() == 0) SDL_Delay(5);
  // The tone's last samples are still in the device's buffer.
  if (pc::caughtStopSignal() == 0) {
    SDL_Delay(static_cast<Uint32>(2000 * bufferSamples_ / sampleRate_ + 10));
  }
  close();
}

}  // namespace platform::window
