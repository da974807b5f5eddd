#include "platform/window/display_probe.h"

#include <SDL_config.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/stop_signals.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace platform::window {

namespace {

// How often the wait looks for a stop signal: well within the second a stop is given.
constexpr std::chrono::milliseconds kSignalLook{20};

// Shared by the waiting thread and the probing one, which may outlive the wait.
struct Probe {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
};

}  // namespace

ProbeAnswer probeDisplay(const char* display, std::chrono::milliseconds limit) {
#if defined(SDL_VIDEO_DRIVER_X11)
  auto probe = std::make_shared<Probe>();
  // A thread left waiting for a silent server ends with the process, which ends soon after.
  std::thread([probe, name = std::string(display)] {
    if (Display* connection = XOpenDisplay(name.c_str())) XCloseDisplay(connection);
    {
      const std::lock_guard lock(probe->mutex);
      probe->done = true;
    }
    probe->answered.notify_one();
  }).detach();
  const auto until = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(probe->mutex);
  while (!probe->done) {
    if (pc::caughtStopSignal() != 0) return ProbeAnswer::Stopped;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return ProbeAnswer::Silent;
    probe->answered.wait_for(
        lock, std::min<std::chrono::steady_clock::duration>(kSignalLook, until - now));
  }
#else
  (void)display;
  (void)limit;
#endif
  return ProbeAnswer::Answered;
}

}  // namespace platform::window
