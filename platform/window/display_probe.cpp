/*
 * Tries one X connection on a detached thread while the caller waits a bounded time; builds
 * without X11 answer at once.
 */
#include "platform/window/display_probe.h"

#include <SDL_config.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/window/bounded_wait.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace platform::window {

ProbeAnswer probeDisplay(const char* display, std::chrono::milliseconds limit) {
#if defined(SDL_VIDEO_DRIVER_X11)
  // Shared ownership keeps the mutex and event alive for a thread that outlasts this call.
  auto wait = std::make_shared<BoundedWait>();
  // A thread left waiting for a silent server ends with the process, which ends soon after.
  std::thread([wait, name = std::string(display)] {
    if (Display* connection = XOpenDisplay(name.c_str())) XCloseDisplay(connection);
    // Reached after a refused (null) connection too; the result is ignored because nothing is left
    // to undo.
    wait->finish();
  }).detach();
  switch (wait->wait(limit)) {
    case BoundedWait::Result::Finished:
      break;
    case BoundedWait::Result::TimedOut:
      return ProbeAnswer::Silent;
    case BoundedWait::Result::Stopped:
      return ProbeAnswer::Stopped;
  }
#else
  (void)display;
  (void)limit;
#endif
  return ProbeAnswer::Answered;
}

}  // namespace platform::window
