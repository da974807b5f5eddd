#pragma once
// A lost connection to the display (an X server or a Wayland compositor that ended or crashed
// while the window is open) must end the run with its own status: the X library would end the
// process with status 1 by default, which reads as an execution error, and SDL on Wayland
// reports it as a quit, which reads as the close button. Watched, the loss is only noted: the
// host sees displayLost() at its next call and ends the run with its own status.
//
// Taking the window down is different: the library waits there for the server's answers (the
// unmapping of a full-screen window above all), and on a lost connection that wait would spin
// forever. From the first of the window's last calls on, a loss ends the process at once, and
// the calls together are given a short time before the process ends without them.
#include <SDL2/SDL_video.h>

#include <chrono>
#include <thread>

#include "platform/window/bounded_wait.h"

struct wl_display;

namespace platform::window {

// The X library's handlers in place before any connection opens: a failed request is ignored
// from the first one on.
void watchErrors();

// Watches the display connection of `window`: an X11 one through the library's handlers, a
// Wayland one through its error state.
void watchDisplay(SDL_Window* window);
// Watches the host's own Wayland connection.
void watchDisplay(wl_display* display);

// Puts the watch's handlers back in place; cheap, called at every display refresh.
void rewatchDisplay();

bool displayLost();

// Says once, on standard error, that the display was lost.
void reportDisplayLost();

// Ends the process as the run would have ended: by the stop signal that came, when one did
// (its default action, so 128+N), else with `status`. Standard output and error are flushed.
[[noreturn]] void endProcess(int status);

// While it lives, the calls that take the window down run under watch: a loss of the display
// ends the process at once (report, then endProcess with status 4), and when they take longer
// than `limit` (a server that stopped answering) or a stop signal comes meanwhile, the process
// ends with `status`, the one the run ended with. The run's outputs must be finished before.
class TeardownWatchdog {
 public:
  TeardownWatchdog(std::chrono::milliseconds limit, int status);
  ~TeardownWatchdog();
  TeardownWatchdog(const TeardownWatchdog&) = delete;
  TeardownWatchdog& operator=(const TeardownWatchdog&) = delete;

 private:
  void watch(std::chrono::milliseconds limit, int status);

  BoundedWait calls_;  // finished when the watchdog goes
  std::thread watcher_;
};

}  // namespace platform::window
