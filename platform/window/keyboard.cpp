#include "platform/window/keyboard.h"

#include <optional>
#include <string_view>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace platform::window {

namespace {

// SDL numbers its scancodes by USB HID usage, as the PC key table does.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_F1 == 58 &&
              SDL_SCANCODE_KP_0 == 98 && SDL_SCANCODE_NONUSBACKSLASH == 100 &&
              SDL_SCANCODE_LCTRL == 224 && SDL_SCANCODE_RALT == 230);

KeyAction event(pc::KeyEvent key) {
  return {KeyAction::Event, key};
}

KeyAction ignore() {
  return {KeyAction::Ignore, {}};
}

KeyAction eventOrIgnore(std::optional<pc::KeyEvent> key) {
  return key ? event(*key) : ignore();
}

// The character of a key code: SDL gives keys that type one its Unicode value.
char32_t characterOf(SDL_Keycode sym) {
  return sym > 0 && sym < 0x110000 ? static_cast<char32_t>(sym) : 0;
}

}  // namespace

Uint16 modifiersAtPress(Uint16 mod, bool ctrl, bool shift) {
  const auto held = [&mod](Uint16 either, Uint16 left, bool down) {
    if (!down) {
      mod &= static_cast<Uint16>(~either);
    } else if (!(mod & either)) {
      mod |= left;
    }
  };
  held(KMOD_CTRL, KMOD_LCTRL, ctrl);
  held(KMOD_SHIFT, KMOD_LSHIFT, shift);
  return mod;
}

KeyAction classifyKeyDown(const SDL_Keysym& key) {
  const SDL_Scancode s = key.scancode;
  const Uint16 mod = key.mod;
  const bool shift = mod & KMOD_SHIFT;
  const bool ctrl = mod & KMOD_CTRL;
  // Right Alt is AltGr on most layouts; it types text rather than Alt combinations, and so
  // does Ctrl+Alt, which some systems report for AltGr.
  const bool altGr = (mod & KMOD_RALT) || (mod & KMOD_MODE) || (ctrl && (mod & KMOD_LALT));
  const bool alt = (mod & KMOD_LALT) && !altGr;
  const pc::PhysicalKey* physical = pc::physicalKeyByUsage(s);
  const std::uint8_t scan = physical ? physical->scan : 0;

  if (s == SDL_SCANCODE_PAUSE) {
    // Ctrl+Break leaves an empty key (code 0, scan 0); Pause alone types nothing.
    return ctrl ? event({0, 0}) : ignore();
  }
  const pc::Modifiers held{shift, ctrl, alt};
  if (auto control = pc::controlCharacterKey(scan, held)) return event(*control);

  const bool keypadAsDigits = physical && physical->keypad && (mod & KMOD_NUM) && !shift;
  if (physical && physical->extended && !keypadAsDigits) {
    const std::uint8_t code = physical->extended->with(held, physical->keypad);
    return code ? event({0, code}) : ignore();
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
  if (alt) return eventOrIgnore(pc::altKey(scan));
  // Ctrl: by the character the key types in the user's layout (SDL's key code).
  if (ctrl) return eventOrIgnore(pc::ctrlKey(characterOf(key.sym), scan));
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
