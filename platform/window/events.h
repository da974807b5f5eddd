#pragma once
// The window's events: key presses for the program, the close button, and what the host
// itself must act on (its own keys, a window whose contents were lost); and the sleep until
// the next of them arrives.
#include <SDL.h>

#include <functional>
#include <optional>

#include "pc/keys.h"
#include "platform/window/host_keys.h"
#include "platform/window/keyboard.h"

namespace platform::window {

class Events {
 public:
  struct Handlers {
    // A key press for the program.
    std::function<void(pc::KeyEvent)> key;
    // A key the window keeps for itself (full screen, screenshot, recording, scale); Quit
    // and a held host key never come here.
    std::function<void(HostAction)> hostKey;
    // The window's contents must be drawn again (exposed, resized, restored, targets reset).
    std::function<void()> contentsLost;
    // The graphics device was reset: its textures are gone.
    std::function<void()> deviceReset;
  };

  explicit Events(Handlers handlers) : handlers_(std::move(handlers)) {}

  // Text input on; mouse events, which the programs never read, off so they wake no wait.
  // Finds the display connection of `window` to sleep on.
  void start(SDL_Window* window);
  // Handles every event that is waiting; false when there was none.
  bool pump();
  // Sleeps until an event may have arrived, a stop signal came, or `seconds` passed
  // (negative: no limit), then handles what arrived. On an X11 display one poll() on its
  // connection and the stop signals' wake-up; elsewhere SDL's own wait, which on Wayland also
  // drives the keyboard's auto-repeat, in steps of at most a second so that a stop signal is
  // seen.
  void wait(double seconds);

  bool closed() const { return closed_; }

  // A key-down (`repeat`: the key is held and repeats), then the text it types (UTF-8, or
  // empty), and the key's release, as a display system without SDL's events reports them:
  // sorted as SDL's are.
  void keyDown(const SDL_Keysym& key, bool repeat);
  void text(const char* utf8);
  void keyUp(SDL_Scancode scancode);
  // The window was closed (its close button, the compositor's request).
  void close() { closed_ = true; }

 private:
  void handle(const SDL_Event& event);

  Handlers handlers_;
  // Ctrl and Shift as the display saw them at a key press whose key-down comes next.
  struct PressModifiers {
    bool ctrl, shift;
  };
  std::optional<PressModifiers> atPress_;
  HostKeyPresses hostKeys_;
  int displayFd_ = -1;         // the X11 connection; -1 on other displays
  std::uint8_t textScan_ = 0;  // scan code for the text input of the latest key-down
  bool dropText_ = false;      // the latest key-down was handled itself; its text is not wanted
  bool closed_ = false;
};

}  // namespace platform::window
