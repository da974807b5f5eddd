#include "platform/window/wayland_keys.h"

#include <xkbcommon/xkbcommon.h>

#include <array>

namespace platform::window {

namespace {

// Linux input codes 0..127 in the order of the PC keyboard they were numbered after, each with
// its HID usage; 0 where no key of the table sits.
constexpr std::array<std::uint8_t, 128> kUsageOfCode = {
    0,  41,  30, 31, 32,  33,  34,  35, 36,  37, 38,  39, 45, 46,  42,  43,   // 0-15
    20, 26,  8,  21, 23,  28,  24,  12, 18,  19, 47,  48, 40, 224, 4,   22,   // 16-31
    7,  9,   10, 11, 13,  14,  15,  51, 52,  53, 225, 49, 29, 27,  6,   25,   // 32-47
    5,  17,  16, 54, 55,  56,  229, 85, 226, 44, 57,  58, 59, 60,  61,  62,   // 48-63
    63, 64,  65, 66, 67,  83,  71,  95, 96,  97, 86,  92, 93, 94,  87,  89,   // 64-79
    90, 91,  98, 99, 0,   0,   100, 68, 69,  0,  0,   0,  0,  0,   0,   0,    // 80-95
    88, 228, 84, 70, 230, 0,   74,  82, 75,  80, 79,  77, 81, 78,  73,  76,   // 96-111
    0,  0,   0,  0,  0,   103, 0,   72, 0,   0,  0,   0,  0,  227, 231, 101,  // 112-127
};

bool keypad(SDL_Scancode s) {
  return s >= SDL_SCANCODE_KP_DIVIDE && s <= SDL_SCANCODE_KP_PERIOD;
}

}  // namespace

SDL_Scancode scancodeOfInputCode(std::uint32_t code) {
  return code < kUsageOfCode.size() ? static_cast<SDL_Scancode>(kUsageOfCode[code])
                                    : SDL_SCANCODE_UNKNOWN;
}

SDL_Keysym keysymOf(std::uint32_t code, char32_t unshifted, HeldModifiers held) {
  SDL_Keysym key{};
  key.scancode = scancodeOfInputCode(code);
  // As SDL: a key that types a character is known by it (the keypad's by their place), any
  // other by its place.
  const bool character = unshifted >= 0x20 && unshifted != 0x7F && unshifted < 0x110000;
  key.sym = character && !keypad(key.scancode) ? static_cast<SDL_Keycode>(unshifted)
                                               : SDL_SCANCODE_TO_KEYCODE(key.scancode);
  Uint16 mod = KMOD_NONE;
  if (held.shift) mod |= KMOD_LSHIFT;
  if (held.ctrl) mod |= KMOD_LCTRL;
  if (held.alt) mod |= held.rightAltDown ? KMOD_RALT : KMOD_LALT;
  if (held.logo) mod |= KMOD_LGUI;
  if (held.altGr) mod |= KMOD_MODE;
  if (held.numLock) mod |= KMOD_NUM;
  if (held.capsLock) mod |= KMOD_CAPS;
  key.mod = mod;
  return key;
}

KeyPress keyPressOf(xkb_state* state, std::uint32_t code, bool rightAltOnly) {
  // The keymap numbers keys 8 above the input codes.
  const xkb_keycode_t keycode = code + 8;
  const auto active = [state](const char* name) {
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  HeldModifiers held;
  held.shift = active(XKB_MOD_NAME_SHIFT);
  held.ctrl = active(XKB_MOD_NAME_CTRL);
  held.alt = active(XKB_MOD_NAME_ALT);
  held.logo = active(XKB_MOD_NAME_LOGO);
  held.altGr = active("Mod5");  // the third level's shift (AltGr) on the usual keymaps
  held.numLock = active(XKB_MOD_NAME_NUM);
  held.capsLock = active(XKB_MOD_NAME_CAPS);
  held.rightAltDown = rightAltOnly;
  // The key's character without modifiers, in the layout in use.
  xkb_keymap* keymap = xkb_state_get_keymap(state);
  const xkb_keysym_t* syms = nullptr;
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state, keycode);
  char32_t unshifted = 0;
  if (layout != XKB_LAYOUT_INVALID &&
      xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms) > 0)
    unshifted = xkb_keysym_to_utf32(syms[0]);
  KeyPress press;
  press.key = keysymOf(code, unshifted, held);
  // The text, as text input would bring it: no control characters (Ctrl's among them).
  char text[64];
  const int n = xkb_state_key_get_utf8(state, keycode, text, sizeof text);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof text) {
    for (int i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != 0x7F) press.text.push_back(text[i]);
    }
  }
  return press;
}

}  // namespace platform::window
