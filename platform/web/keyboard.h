#pragma once
// Turns a browser key press (KeyboardEvent.code, .key and the modifier keys) into a PC key
// event: the character in code page 437 from `key`, which follows the user's layout, and the PC
// scan code of the key's place on the keyboard from `code`.
#include <cstdint>
#include <string_view>

#include "pc/keys.h"

namespace platform::web {

// KeyboardEvent modifier state, as the page passes it.
enum Modifier : unsigned {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kMeta = 8,
  kAltGraph = 16,
};

struct KeyAction {
  enum Kind {
    Event,    // hand `event` to the program; the page keeps the key from the browser
    Keep,     // nothing for the program, but the browser must not act on it either
    Browser,  // a browser shortcut or a key without meaning here: the browser has it
    Quit,     // Ctrl+Q (pc::isQuitKey): ends the run; the page keeps the key from the browser
  } kind = Browser;
  pc::KeyEvent event;
};

// What a key-down means. An empty `code` is text typed without a physical key (the on-screen
// keyboard of a phone).
KeyAction classifyKeyDown(std::string_view code, std::string_view key, unsigned modifiers);

// The PC scan code of a physical key (a KeyboardEvent.code), 0 for keys that have none.
std::uint8_t pcScanCode(std::string_view code);

}  // namespace platform::web
