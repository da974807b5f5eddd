#include "platform/window/display_watch.h"

#include <SDL_syswm.h>

#include <atomic>
#include <cstdlib>

#include "pc/exit_status.h"
#include "platform/window/messages.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace platform::window {

namespace {

std::atomic<bool> lost{false};
std::atomic<bool> reported{false};

#if defined(SDL_VIDEO_DRIVER_X11)
Display* watched = nullptr;

// The first loss on the window's own connection is only noted, so that the run ends through
// the host. Any later one (while the window is taken down, or on another connection of the
// library's) ends the process at once, with the same line and status.
int noteLoss(Display* display) {
  if (display == watched && !lost.exchange(true)) return 0;
  reportDisplayLost();
  std::_Exit(pc::kExitDisplayLost);
}

// A failed request (a window already gone when the library sends it an event, at the close)
// is the library's business; the default handler would end the process with status 1.
int ignoreError(Display*, XErrorEvent*) {
  return 0;
}

// Called instead of exit() after the I/O error handler; returning leaves the connection
// marked broken, so later calls on it fail at once.
void keepRunning(Display*, void*) {
  lost = true;
}
#endif

}  // namespace

void watchErrors() {
#if defined(SDL_VIDEO_DRIVER_X11)
  XSetIOErrorHandler(&noteLoss);
  XSetErrorHandler(&ignoreError);
#endif
}

void watchDisplay(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watched = info.info.x11.display;
  XSetIOErrorHandler(&noteLoss);
  XSetErrorHandler(&ignoreError);
  XSetIOErrorExitHandler(info.info.x11.display, &keepRunning, nullptr);
#else
  (void)window;
#endif
}

void rewatchDisplay() {
#if defined(SDL_VIDEO_DRIVER_X11)
  // The library may have put its own handlers (or the default ones) in place since.
  XSetIOErrorHandler(&noteLoss);
  XSetErrorHandler(&ignoreError);
#endif
}

bool displayLost() {
  return lost;
}

void reportDisplayLost() {
  if (!reported.exchange(true)) say("the connection to the display was lost");
}

}  // namespace platform::window
