#include "platform/window/keyboard.h"

#include <string_view>
#include <utility>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace platform::window {

namespace {

// Physical keys and their PC scan codes (the code the keyboard BIOS reports with the key).
// Keys that type ASCII take the code of their character on a US keyboard.
constexpr std::uint8_t ascii(char c) {
  return pc::kAsciiScanCodes[static_cast<unsigned char>(c)];
}
constexpr std::pair<SDL_Scancode, std::uint8_t> kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, pc::scan::Esc},
    {SDL_SCANCODE_1, ascii('1')},
    {SDL_SCANCODE_2, ascii('2')},
    {SDL_SCANCODE_3, ascii('3')},
    {SDL_SCANCODE_4, ascii('4')},
    {SDL_SCANCODE_5, ascii('5')},
    {SDL_SCANCODE_6, ascii('6')},
    {SDL_SCANCODE_7, ascii('7')},
    {SDL_SCANCODE_8, ascii('8')},
    {SDL_SCANCODE_9, ascii('9')},
    {SDL_SCANCODE_0, ascii('0')},
    {SDL_SCANCODE_MINUS, ascii('-')},
    {SDL_SCANCODE_EQUALS, ascii('=')},
    {SDL_SCANCODE_BACKSPACE, pc::scan::Backspace},
    {SDL_SCANCODE_TAB, pc::scan::Tab},
    {SDL_SCANCODE_Q, ascii('q')},
    {SDL_SCANCODE_W, ascii('w')},
    {SDL_SCANCODE_E, ascii('e')},
    {SDL_SCANCODE_R, ascii('r')},
    {SDL_SCANCODE_T, ascii('t')},
    {SDL_SCANCODE_Y, ascii('y')},
    {SDL_SCANCODE_U, ascii('u')},
    {SDL_SCANCODE_I, ascii('i')},
    {SDL_SCANCODE_O, ascii('o')},
    {SDL_SCANCODE_P, ascii('p')},
    {SDL_SCANCODE_LEFTBRACKET, ascii('[')},
    {SDL_SCANCODE_RIGHTBRACKET, ascii(']')},
    {SDL_SCANCODE_RETURN, pc::scan::Enter},
    {SDL_SCANCODE_LCTRL, pc::scan::LeftCtrl},
    {SDL_SCANCODE_A, ascii('a')},
    {SDL_SCANCODE_S, ascii('s')},
    {SDL_SCANCODE_D, ascii('d')},
    {SDL_SCANCODE_F, ascii('f')},
    {SDL_SCANCODE_G, ascii('g')},
    {SDL_SCANCODE_H, ascii('h')},
    {SDL_SCANCODE_J, ascii('j')},
    {SDL_SCANCODE_K, ascii('k')},
    {SDL_SCANCODE_L, ascii('l')},
    {SDL_SCANCODE_SEMICOLON, ascii(';')},
    {SDL_SCANCODE_APOSTROPHE, ascii('\'')},
    {SDL_SCANCODE_GRAVE, ascii('`')},
    {SDL_SCANCODE_LSHIFT, pc::scan::LeftShift},
    {SDL_SCANCODE_BACKSLASH, pc::scan::Backslash},
    {SDL_SCANCODE_NONUSHASH, pc::scan::Backslash},
    {SDL_SCANCODE_Z, ascii('z')},
    {SDL_SCANCODE_X, ascii('x')},
    {SDL_SCANCODE_C, ascii('c')},
    {SDL_SCANCODE_V, ascii('v')},
    {SDL_SCANCODE_B, ascii('b')},
    {SDL_SCANCODE_N, ascii('n')},
    {SDL_SCANCODE_M, ascii('m')},
    {SDL_SCANCODE_COMMA, ascii(',')},
    {SDL_SCANCODE_PERIOD, ascii('.')},
    {SDL_SCANCODE_SLASH, pc::scan::Slash},
    {SDL_SCANCODE_RSHIFT, pc::scan::RightShift},
    {SDL_SCANCODE_KP_MULTIPLY, pc::scan::KeypadStar},
    {SDL_SCANCODE_LALT, pc::scan::LeftAlt},
    {SDL_SCANCODE_SPACE, pc::scan::Space},
    {SDL_SCANCODE_CAPSLOCK, pc::scan::CapsLock},
    {SDL_SCANCODE_F1, pc::scan::F1},
    {SDL_SCANCODE_F2, pc::scan::F1 + 1},
    {SDL_SCANCODE_F3, pc::scan::F1 + 2},
    {SDL_SCANCODE_F4, pc::scan::F1 + 3},
    {SDL_SCANCODE_F5, pc::scan::F1 + 4},
    {SDL_SCANCODE_F6, pc::scan::F1 + 5},
    {SDL_SCANCODE_F7, pc::scan::F1 + 6},
    {SDL_SCANCODE_F8, pc::scan::F1 + 7},
    {SDL_SCANCODE_F9, pc::scan::F1 + 8},
    {SDL_SCANCODE_F10, pc::scan::F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, pc::scan::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, pc::scan::ScrollLock},
    {SDL_SCANCODE_KP_7, pc::scan::Home},
    {SDL_SCANCODE_HOME, pc::scan::Home},
    {SDL_SCANCODE_KP_8, pc::scan::Up},
    {SDL_SCANCODE_UP, pc::scan::Up},
    {SDL_SCANCODE_KP_9, pc::scan::PgUp},
    {SDL_SCANCODE_PAGEUP, pc::scan::PgUp},
    {SDL_SCANCODE_KP_MINUS, pc::scan::KeypadMinus},
    {SDL_SCANCODE_KP_4, pc::scan::Left},
    {SDL_SCANCODE_LEFT, pc::scan::Left},
    {SDL_SCANCODE_KP_5, pc::scan::Keypad5},
    {SDL_SCANCODE_KP_6, pc::scan::Right},
    {SDL_SCANCODE_RIGHT, pc::scan::Right},
    {SDL_SCANCODE_KP_PLUS, pc::scan::KeypadPlus},
    {SDL_SCANCODE_KP_1, pc::scan::End},
    {SDL_SCANCODE_END, pc::scan::End},
    {SDL_SCANCODE_KP_2, pc::scan::Down},
    {SDL_SCANCODE_DOWN, pc::scan::Down},
    {SDL_SCANCODE_KP_3, pc::scan::PgDn},
    {SDL_SCANCODE_PAGEDOWN, pc::scan::PgDn},
    {SDL_SCANCODE_KP_0, pc::scan::Ins},
    {SDL_SCANCODE_INSERT, pc::scan::Ins},
    {SDL_SCANCODE_KP_PERIOD, pc::scan::Del},
    {SDL_SCANCODE_DELETE, pc::scan::Del},
    {SDL_SCANCODE_NONUSBACKSLASH, pc::scan::ExtraBackslash},
    {SDL_SCANCODE_F11, pc::scan::F11Key},
    {SDL_SCANCODE_F12, pc::scan::F12Key},
    {SDL_SCANCODE_KP_ENTER, pc::scan::Enter},
    {SDL_SCANCODE_KP_DIVIDE, pc::scan::Slash},
    {SDL_SCANCODE_RCTRL, pc::scan::LeftCtrl},
    {SDL_SCANCODE_RALT, pc::scan::LeftAlt},
};

// Keys without a character, by the name of their PC key. The keypad with Num Lock off types
// the navigation keys, but has no Alt combinations; its 5 has only Ctrl.
struct SpecialKey {
  SDL_Scancode scancode;
  std::string_view name;
  bool keypad = false;
};
constexpr SpecialKey kSpecialKeys[] = {
    {SDL_SCANCODE_F1, "F1"},
    {SDL_SCANCODE_F2, "F2"},
    {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"},
    {SDL_SCANCODE_F5, "F5"},
    {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"},
    {SDL_SCANCODE_F8, "F8"},
    {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"},
    {SDL_SCANCODE_F11, "F11"},
    {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_HOME, "Home"},
    {SDL_SCANCODE_UP, "Up"},
    {SDL_SCANCODE_PAGEUP, "PgUp"},
    {SDL_SCANCODE_LEFT, "Left"},
    {SDL_SCANCODE_RIGHT, "Right"},
    {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_DOWN, "Down"},
    {SDL_SCANCODE_PAGEDOWN, "PgDn"},
    {SDL_SCANCODE_INSERT, "Ins"},
    {SDL_SCANCODE_DELETE, "Del"},
    {SDL_SCANCODE_KP_7, "Home", true},
    {SDL_SCANCODE_KP_8, "Up", true},
    {SDL_SCANCODE_KP_9, "PgUp", true},
    {SDL_SCANCODE_KP_4, "Left", true},
    {SDL_SCANCODE_KP_6, "Right", true},
    {SDL_SCANCODE_KP_1, "End", true},
    {SDL_SCANCODE_KP_2, "Down", true},
    {SDL_SCANCODE_KP_3, "PgDn", true},
    {SDL_SCANCODE_KP_0, "Ins", true},
    {SDL_SCANCODE_KP_PERIOD, "Del", true},
};

// The code a special key reports with the modifiers held; 0 when that combination types nothing.
std::uint8_t specialCode(const SpecialKey& key, bool shift, bool ctrl, bool alt) {
  const pc::ExtendedKey& k = *pc::extendedKey(key.name);
  if (alt) return key.keypad ? 0 : k.alt;
  return ctrl ? k.ctrl : shift ? k.shift : k.plain;
}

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
      return event(0, ascii('2'));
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
    return event(0, static_cast<std::uint8_t>(pc::scan::AltDigit1 + (s - SDL_SCANCODE_1)));
  if (s == SDL_SCANCODE_MINUS) return event(0, pc::scan::AltMinus);
  if (s == SDL_SCANCODE_EQUALS) return event(0, pc::scan::AltEquals);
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
    return event(ctrl ? pc::code::LineFeed : pc::code::Enter, pc::scan::Enter);
  }
  if (s == SDL_SCANCODE_F12 && !ctrl && !(mod & KMOD_ALT)) {
    if (repeat) return ignore();
    return {shift ? KeyAction::ToggleRecording : KeyAction::Screenshot, {}};
  }
  switch (s) {
    case SDL_SCANCODE_ESCAPE:
      return alt ? event(0, pc::scan::Esc) : event(pc::code::Esc, pc::scan::Esc);
    case SDL_SCANCODE_BACKSPACE:
      if (alt) return event(0, pc::scan::Backspace);
      return event(ctrl ? pc::code::Delete : pc::code::Backspace, pc::scan::Backspace);
    case SDL_SCANCODE_TAB:
      if (alt) return event(0, pc::scan::AltTab);
      if (ctrl) return event(0, pc::scan::CtrlTab);
      return shift ? event(0, pc::scan::Tab) : event(pc::code::Tab, pc::scan::Tab);
    case SDL_SCANCODE_PAUSE:
      // Ctrl+Break leaves an empty key (code 0, scan 0); Pause alone types nothing.
      return ctrl ? event(0, 0) : ignore();
    default:
      break;
  }

  const bool keypadAsDigits = isKeypadDigitOrPoint(s) && (mod & KMOD_NUM) && !shift;
  if (s == SDL_SCANCODE_KP_5 && !keypadAsDigits) {
    return ctrl && !alt ? event(0, pc::scan::CtrlKeypad5) : ignore();
  }
  for (const SpecialKey& k : kSpecialKeys) {
    if (k.scancode != s || keypadAsDigits) continue;
    const std::uint8_t code = specialCode(k, shift, ctrl, alt);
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
    long c = pc::decodeUtf8(s, pos);
    if (c < 0) {
      ++pos;  // a malformed byte types nothing
      continue;
    }
    if (int code = pc::unicodeToCp437(static_cast<char32_t>(c)); code > 0) {
      out.push_back(static_cast<char>(code));
    }
  }
  return out;
}

}  // namespace platform::window
