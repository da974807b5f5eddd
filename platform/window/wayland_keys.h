#pragma once
// Key presses from a Wayland compositor made into SDL's key descriptions, so that the native
// Wayland window sorts them (host keys, PC keys, text) exactly as the SDL window does. The
// compositor names a key by its Linux input code and its meaning by the keymap's symbols; SDL
// names the place by USB HID usage and the meaning by a Unicode key code.
//
// The header names SDL's types through <SDL2/...> so that tests can use it without SDL's
// include directory.
#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <string>

struct xkb_state;

namespace platform::window {

// The SDL scancode of the key with Linux input code `code` (the compositor's key number);
// SDL_SCANCODE_UNKNOWN for keys the table does not know.
SDL_Scancode scancodeOfInputCode(std::uint32_t code);

// The modifiers in effect at a key press, as the keymap's state reports them.
struct HeldModifiers {
  bool shift = false, ctrl = false, alt = false, logo = false, altGr = false;
  bool numLock = false, capsLock = false;
  bool rightAltDown = false;  // the right Alt key is the one held (Alt only through it)
};

// The SDL key description of a press of the key with input code `code` whose keymap symbol
// without modifiers is the character `unshifted` (0 when it types none), with `held`.
SDL_Keysym keysymOf(std::uint32_t code, char32_t unshifted, HeldModifiers held);

// A press of a key as the window's events take it: its SDL description and the text it types
// (UTF-8, without control characters; empty when it types none).
struct KeyPress {
  SDL_Keysym key{};
  std::string text;
};

// The press of the key with input code `code` in the keymap state `state`, its modifiers as
// they are; `rightAltOnly`: the Alt key held is the right one alone.
KeyPress keyPressOf(xkb_state* state, std::uint32_t code, bool rightAltOnly);

}  // namespace platform::window
