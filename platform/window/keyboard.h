#pragma once
// Turns SDL key presses and text input into PC key events: a character code in code page 437
// and the PC scan code of the key's place on the keyboard.
//
// Characters come from text input, so they follow the user's keyboard layout; scan codes come
// from SDL scancodes, the physical key. A key press is sorted when it goes down: keys without
// text (Enter, arrows, F-keys, Ctrl and Alt combinations, ...) become an event at once; keys
// that type text wait for the text input that SDL sends right after the key-down. The keys the
// window keeps for itself (host_keys.h) are taken out before.
//
// The header names SDL's types through <SDL2/...> so that tests can use it without SDL's
// include directory.
#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <string>

#include "pc/host.h"

namespace platform::window {

struct KeyAction {
  enum Kind {
    Event,   // hand `event` to the program
    Text,    // the character comes with the text input that follows; scan = event.scan
    Ignore,  // nothing for the program, and drop any text this key types
  } kind = Ignore;
  pc::KeyEvent event;
};

// What a key-down means; a key held down repeats as it does on the PC.
KeyAction classifyKeyDown(const SDL_Keysym& key);

// `mod` with Ctrl and Shift as the display saw them when the key went down. SDL's own state can
// be newer than a press still waiting in its queue: at a pointer crossing or a focus change it
// reads the keyboard as it is now, so that a Ctrl let go meanwhile (by a tool that types
// Ctrl+plus within milliseconds, for a program slow to take its events) is up before the press
// of plus is handled.
Uint16 modifiersAtPress(Uint16 mod, bool ctrl, bool shift);

// UTF-8 text as code page 437 bytes; characters that code page 437 cannot show are dropped.
std::string utf8ToCp437(const char* text);

}  // namespace platform::window
