#pragma once
// The window's events: key presses queued for the program, the close button, and what the
// host itself must act on (its own keys, a window whose contents were lost).
#include <SDL.h>

#include <deque>
#include <functional>
#include <optional>

#include "pc/keys.h"
#include "platform/window/keyboard.h"
#include "platform/window/wall_clock.h"

namespace platform::window {

class Events {
 public:
  struct Handlers {
    // A key the host keeps for itself (kind other than Event, Text and Ignore: Alt+Enter, ...).
    std::function<void(const KeyAction&)> hostKey;
    // The window's contents must be drawn again (exposed, resized, restored, targets reset).
    std::function<void()> contentsLost;
    // The graphics device was reset: its textures are gone.
    std::function<void()> deviceReset;
  };

  explicit Events(Handlers handlers) : handlers_(std::move(handlers)) {}

  // Text input on; mouse events, which the programs never read, off so they wake no wait.
  void start();
  // Handles every event that is waiting.
  void pump();
  // Sleeps until an event arrives or `timeout` passes (kept within 1 ms to 1 s) and handles it.
  void waitFor(Clock::duration timeout);

  std::optional<pc::KeyEvent> nextKey();
  bool hasKey() const { return !keys_.empty(); }
  void clearKeys() { keys_.clear(); }
  bool closed() const { return closed_; }

 private:
  void handle(const SDL_Event& event);
  void push(pc::KeyEvent key);

  Handlers handlers_;
  std::deque<pc::KeyEvent> keys_;
  std::uint8_t textScan_ = 0;  // scan code for the text input of the latest key-down
  bool dropText_ = false;      // the latest key-down was handled itself; its text is not wanted
  bool closed_ = false;
};

}  // namespace platform::window
