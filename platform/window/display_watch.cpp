#include "platform/window/display_watch.h"

#include <SDL_syswm.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/stop_signals.h"
#include "pc/exit_status.h"
#include "platform/window/messages.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif
#include <wayland-client.h>

namespace platform::window {

namespace {

std::atomic<bool> lost{false};
std::atomic<bool> reported{false};
std::atomic<bool> lastCalls{false};  // the window is being taken down, under the watchdog

// A compositor that went away leaves its connection in error for good; SDL only ends the
// run as if the window were closed.
wl_display* watchedWayland = nullptr;

#if defined(SDL_VIDEO_DRIVER_X11)
Display* watched = nullptr;

// The first loss on the window's own connection during the run is only noted, so that the run
// ends through the host. Any later one, one while the window is taken down, or one on another
// connection of the library's ends the process at once, with the same line and status.
int noteLoss(Display* display) {
  if (display == watched && !lastCalls && !lost.exchange(true)) return 0;
  reportDisplayLost();
  endProcess(pc::kExitDisplayLost);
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
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return;
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  if (info.subsystem == SDL_SYSWM_WAYLAND) watchedWayland = info.info.wl.display;
#endif
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem != SDL_SYSWM_X11) return;
  watched = info.info.x11.display;
  XSetIOErrorHandler(&noteLoss);
  XSetErrorHandler(&ignoreError);
  XSetIOErrorExitHandler(info.info.x11.display, &keepRunning, nullptr);
#endif
}

void watchDisplay(wl_display* display) {
  watchedWayland = display;
}

void rewatchDisplay() {
#if defined(SDL_VIDEO_DRIVER_X11)
  // The library may have put its own handlers (or the default ones) in place since.
  XSetIOErrorHandler(&noteLoss);
  XSetErrorHandler(&ignoreError);
#endif
}

bool displayLost() {
  if (!lost && watchedWayland && wl_display_get_error(watchedWayland) != 0) lost = true;
  return lost;
}

void reportDisplayLost() {
  if (!reported.exchange(true)) pc::say("the connection to the display was lost");
}

void endProcess(int status) {
  if (const int number = pc::caughtStopSignal(); number != 0) pc::dieOfSignal(number);
  std::fflush(nullptr);
  std::_Exit(status);
}

TeardownWatchdog::TeardownWatchdog(std::chrono::milliseconds limit, int status) {
  lastCalls = true;
  watcher_ = std::thread([this, limit, status] { watch(limit, status); });
}

TeardownWatchdog::~TeardownWatchdog() {
  calls_.finish();
  watcher_.join();
}

void TeardownWatchdog::watch(std::chrono::milliseconds limit, int status) {
  // Only a signal that comes now ends the calls: one the run ended by has had its due.
  const bool signalsEnd = pc::caughtStopSignal() == 0;
  if (calls_.wait(limit, signalsEnd) == BoundedWait::Result::Finished) return;
  // The main thread is inside the display library and stays there: the process ends from here.
  if (!pc::caughtStopSignal()) {
    static const char kLine[] = "the display stopped answering while the window was closed\n";
    const ssize_t written = ::write(STDERR_FILENO, kLine, std::strlen(kLine));
    (void)written;
  }
  endProcess(status);
}

}  // namespace platform::window
