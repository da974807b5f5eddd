#pragma once
// The keys the window keeps for itself: they never reach the program.
//
//   Alt+Enter, F11           window or full screen
//   F12 / Shift+F12          screenshot / start or stop a GIF recording
//   Ctrl+plus / Ctrl+minus   a larger / smaller window, one whole scale step
//   Ctrl+0                   the window back at the scale it opened with
//   Ctrl+Q                   quit, as closing the window does
//
// The programs read typed characters (digits, letters, Enter, Backspace) and promo ends on any
// key; none of them reads a function key past F10 or Ctrl with a digit, plus, minus or Q, and
// these are the keys desktop programs and emulators use for the same things. Plus, minus and
// 0 count on the main keys as the keyboard layout types them (plus also on the US '=' key,
// where it is shifted) and on the keypad; Q as the layout types it, or at its US place on
// layouts without Latin letters. Alt, AltGr or the logo key held makes any of them an
// ordinary key.
//
// The header names SDL's types through <SDL2/...> so that tests can use it without SDL's
// include directory.
#include <SDL2/SDL_keyboard.h>

#include <bitset>

namespace platform::window {

enum class HostAction {
  None,  // not a host key: the program's
  Held,  // a host key repeating while held: nothing, and nothing for the program either
  ToggleFullscreen,
  Screenshot,
  ToggleRecording,
  ScaleUp,
  ScaleDown,
  ScaleReset,
  Quit,
};

// What a key-down means to the window. `repeat` is SDL's auto-repeat flag.
HostAction hostAction(const SDL_Keysym& key, bool repeat);

// The keys that went down as the window's own, until they come up. A key held past the repeat
// delay repeats as the modifiers are then: with Ctrl let go before plus (as people and input
// tools do), Ctrl+plus repeats as a plain '=', which must not reach the program either.
class HostKeyPresses {
 public:
  // hostAction() for a key-down; a repeat of a key that went down as a host key is Held,
  // whatever modifiers are held now.
  HostAction down(const SDL_Keysym& key, bool repeat);
  void up(SDL_Scancode scancode);

 private:
  std::bitset<SDL_NUM_SCANCODES> held_;
};

// The window's scale after a scale action: one step up to at most `largest` (what fits the
// desktop), one step down to at least 1, or back to `start` (the scale the window opened
// with); any other action leaves `current`. Every result is within 1..largest.
int scaleAfter(HostAction action, int current, int start, int largest);

}  // namespace platform::window
