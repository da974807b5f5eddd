#include "platform/window/keyboard.h"

#include <string_view>
#include <utility>

#include "platform/cp437.h"

namespace platform::window {

namespace {

// Physical keys and their PC scan codes (the code the keyboard BIOS reports with the key).
constexpr std::pair<SDL_Scancode, std::uint8_t> kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},
    {SDL_SCANCODE_RCTRL, 0x1D},
    {SDL_SCANCODE_RALT, 0x38},
};

// Keys without a character: the scan code the BIOS reports alone and with Shift, Ctrl, Alt.
struct SpecialKey {
  SDL_Scancode scancode;
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr SpecialKey kSpecialKeys[] = {
    {SDL_SCANCODE_F1, 0x3B, 0x54, 0x5E, 0x68},
    {SDL_SCANCODE_F2, 0x3C, 0x55, 0x5F, 0x69},
    {SDL_SCANCODE_F3, 0x3D, 0x56, 0x60, 0x6A},
    {SDL_SCANCODE_F4, 0x3E, 0x57, 0x61, 0x6B},
    {SDL_SCANCODE_F5, 0x3F, 0x58, 0x62, 0x6C},
    {SDL_SCANCODE_F6, 0x40, 0x59, 0x63, 0x6D},
    {SDL_SCANCODE_F7, 0x41, 0x5A, 0x64, 0x6E},
    {SDL_SCANCODE_F8, 0x42, 0x5B, 0x65, 0x6F},
    {SDL_SCANCODE_F9, 0x43, 0x5C, 0x66, 0x70},
    {SDL_SCANCODE_F10, 0x44, 0x5D, 0x67, 0x71},
    {SDL_SCANCODE_F11, 0x85, 0x87, 0x89, 0x8B},
    {SDL_SCANCODE_F12, 0x86, 0x88, 0x8A, 0x8C},
    {SDL_SCANCODE_HOME, 0x47, 0x47, 0x77, 0x97},
    {SDL_SCANCODE_UP, 0x48, 0x48, 0x8D, 0x98},
    {SDL_SCANCODE_PAGEUP, 0x49, 0x49, 0x84, 0x99},
    {SDL_SCANCODE_LEFT, 0x4B, 0x4B, 0x73, 0x9B},
    {SDL_SCANCODE_RIGHT, 0x4D, 0x4D, 0x74, 0x9D},
    {SDL_SCANCODE_END, 0x4F, 0x4F, 0x75, 0x9F},
    {SDL_SCANCODE_DOWN, 0x50, 0x50, 0x91, 0xA0},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0x51, 0x76, 0xA1},
    {SDL_SCANCODE_INSERT, 0x52, 0x52, 0x92, 0xA2},
    {SDL_SCANCODE_DELETE, 0x53, 0x53, 0x93, 0xA3},
    // The keypad with Num Lock off.
    {SDL_SCANCODE_KP_7, 0x47, 0x47, 0x77, 0},
    {SDL_SCANCODE_KP_8, 0x48, 0x48, 0x8D, 0},
    {SDL_SCANCODE_KP_9, 0x49, 0x49, 0x84, 0},
    {SDL_SCANCODE_KP_4, 0x4B, 0x4B, 0x73, 0},
    {SDL_SCANCODE_KP_5, 0, 0, 0x8F, 0},
    {SDL_SCANCODE_KP_6, 0x4D, 0x4D, 0x74, 0},
    {SDL_SCANCODE_KP_1, 0x4F, 0x4F, 0x75, 0},
    {SDL_SCANCODE_KP_2, 0x50, 0x50, 0x91, 0},
    {SDL_SCANCODE_KP_3, 0x51, 0x51, 0x76, 0},
    {SDL_SCANCODE_KP_0, 0x52, 0x52, 0x92, 0},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x53, 0x93, 0},
};

bool isKeypadDigitOrPoint(SDL_Scancode s) {
  return (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_0) || s == SDL_SCANCODE_KP_PERIOD;
}

KeyAction event(std::uint8_t character, std::uint8_t scan) {
  return {KeyAction::Event, {character, scan}};
}

KeyAction ignore() {
  return {KeyAction::Ignore, {}};
}

// Ctrl with a character key: the control codes of the PC keyboard, by the character the key
// types in the user's layout. Other Ctrl combinations type nothing.
KeyAction controlKey(SDL_Scancode s, SDL_Keycode sym, std::uint8_t scan) {
  if (sym >= SDLK_a && sym <= SDLK_z)
    return event(static_cast<std::uint8_t>(sym - SDLK_a + 1), scan);
  switch (sym) {
    case SDLK_SPACE:
      return event(32, scan);
    case SDLK_LEFTBRACKET:
      return event(27, scan);
    case SDLK_BACKSLASH:
      return event(28, scan);
    case SDLK_RIGHTBRACKET:
      return event(29, scan);
    case SDLK_6:
      return event(30, scan);
    case SDLK_MINUS:
      return event(31, scan);
    case SDLK_2:
      return event(0, 0x03);
    default:
      break;
  }
  // Layouts without Latin letters: the letter of the key's place on a US keyboard.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return event(static_cast<std::uint8_t>(s - SDL_SCANCODE_A + 1), scan);
  return ignore();
}

// Alt with a character key: code 0 and the key's scan code; the top row has codes of its own.
KeyAction altKey(SDL_Scancode s, std::uint8_t scan) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return event(0, scan);
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0)
    return event(0, static_cast<std::uint8_t>(0x78 + (s - SDL_SCANCODE_1)));
  if (s == SDL_SCANCODE_MINUS) return event(0, 0x82);
  if (s == SDL_SCANCODE_EQUALS) return event(0, 0x83);
  if (scan != 0) return event(0, scan);
  return ignore();
}

}  // namespace

std::uint8_t pcScanCode(SDL_Scancode scancode) {
  for (const auto& [sdl, pc] : kScanCodes)
    if (sdl == scancode) return pc;
  return 0;
}

KeyAction classifyKeyDown(const SDL_Keysym& key, bool repeat) {
  const SDL_Scancode s = key.scancode;
  const Uint16 mod = key.mod;
  const bool shift = mod & KMOD_SHIFT;
  const bool ctrl = mod & KMOD_CTRL;
  // Right Alt is AltGr on most layouts; it types text rather than Alt combinations, and so
  // does Ctrl+Alt, which some systems report for AltGr.
  const bool altGr = (mod & KMOD_RALT) || (mod & KMOD_MODE) || (ctrl && (mod & KMOD_LALT));
  const bool alt = (mod & KMOD_LALT) && !altGr;
  const std::uint8_t scan = pcScanCode(s);

  if (s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER) {
    if (mod & KMOD_ALT) return repeat ? ignore() : KeyAction{KeyAction::ToggleFullscreen, {}};
    return event(ctrl ? 10 : 13, 0x1C);
  }
  switch (s) {
    case SDL_SCANCODE_ESCAPE:
      return alt ? event(0, 0x01) : event(27, 0x01);
    case SDL_SCANCODE_BACKSPACE:
      if (alt) return event(0, 0x0E);
      return event(ctrl ? 127 : 8, 0x0E);
    case SDL_SCANCODE_TAB:
      if (alt) return event(0, 0xA5);
      if (ctrl) return event(0, 0x94);
      return shift ? event(0, 0x0F) : event(9, 0x0F);
    case SDL_SCANCODE_PAUSE:
      // Ctrl+Break leaves an empty key (code 0, scan 0); Pause alone types nothing.
      return ctrl ? event(0, 0) : ignore();
    default:
      break;
  }

  const bool keypadAsDigits = isKeypadDigitOrPoint(s) && (mod & KMOD_NUM) && !shift;
  for (const SpecialKey& k : kSpecialKeys) {
    if (k.scancode != s || keypadAsDigits) continue;
    std::uint8_t code = alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.plain;
    return code ? event(0, code) : ignore();
  }

  // Keys that type text: letters, digits, punctuation, space, the keypad's digits and operators.
  const bool types = (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_0) ||
                     (s >= SDL_SCANCODE_SPACE && s <= SDL_SCANCODE_SLASH) ||
                     (s >= SDL_SCANCODE_KP_DIVIDE && s <= SDL_SCANCODE_KP_PLUS) ||
                     s == SDL_SCANCODE_NONUSBACKSLASH || keypadAsDigits;
  if (!types) {
    // Modifiers, locks and keys the PC keyboard does not have. Such a key may still type text
    // (a layout or input method can put any character on it): let the text through, without a
    // scan code, unless Ctrl or Alt is held.
    if ((ctrl || alt) && !altGr) return ignore();
    return {KeyAction::Text, {0, 0}};
  }
  if (altGr) return {KeyAction::Text, {0, scan}};
  if (alt) return altKey(s, scan);
  if (ctrl) return controlKey(s, key.sym, scan);
  return {KeyAction::Text, {0, scan}};
}

std::string utf8ToCp437(const char* text) {
  std::string out;
  std::string_view s(text);
  for (std::size_t pos = 0; pos < s.size();) {
    long c = decodeUtf8(s, pos);
    if (c < 0) {
      ++pos;  // a malformed byte types nothing
      continue;
    }
    if (int code = unicodeToCp437(static_cast<char32_t>(c)); code > 0) {
      out.push_back(static_cast<char>(code));
    }
  }
  return out;
}

}  // namespace platform::window
