#pragma once
/// @file
/// The PC keyboard: key events as the keyboard BIOS reports them (character code and scan code),
/// the scan codes of the US layout, and the names the hosts give to keys without a character.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

/// One key press: character code (0 for keys without one) and PC scan code.
struct KeyEvent {
  std::uint8_t character = 0;  ///< the character code, 0 for a key without one
  std::uint8_t scan = 0;       ///< the scan code
};

/// Character codes of the keys that type a control character.
namespace code {
/// @{
/// The character code of the key so named.
inline constexpr std::uint8_t Backspace = 8, Tab = 9, LineFeed = 10, Enter = 13, Esc = 27,
                              Space = 32, Delete = 127;
/// @}
}  // namespace code

/// Scan codes (set 1) of the keys the hosts name; F11 and F12 as the BIOS reports them (the
/// keys themselves send 0x57 and 0x58).
namespace scan {
/// @{
/// The scan code of the key so named.
inline constexpr std::uint8_t Esc = 0x01, Digit1 = 0x02, Minus = 0x0C, Equals = 0x0D,
                              Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C, Backslash = 0x2B,
                              Space = 0x39, F1 = 0x3B, F10 = 0x44, Home = 0x47, Up = 0x48,
                              PgUp = 0x49, Left = 0x4B, Keypad5 = 0x4C, Right = 0x4D, End = 0x4F,
                              Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53, F11 = 0x85,
                              F12 = 0x86;
/// @}
/// Ctrl with keypad 5 (Num Lock off): the one code that key has.
inline constexpr std::uint8_t CtrlKeypad5 = 0x8F;
/// @{
/// Alt with the top row's 1..=: codes of their own, from 0x78.
inline constexpr std::uint8_t AltDigit1 = 0x78, AltMinus = 0x82, AltEquals = 0x83;
/// @}
/// @{
/// Tab with Ctrl and Alt.
inline constexpr std::uint8_t CtrlTab = 0x94, AltTab = 0xA5;
/// @}
}  // namespace scan

/// @cond HOST_KEYS
// The hosts' key tables from here on (a program never needs them): no part of the reference.

/// US-layout scan codes of the printable ASCII characters (and Tab); a shifted character takes
/// the scan code of its key. 0 for other codes.
constexpr std::array<std::uint8_t, 128> makeAsciiScanCodes() {
  std::array<std::uint8_t, 128> scan{};
  auto keys = [&scan](std::string_view plain, std::string_view shifted, std::uint8_t first) {
    for (std::size_t i = 0; i < plain.size(); ++i) {
      scan[static_cast<unsigned char>(plain[i])] = static_cast<std::uint8_t>(first + i);
      scan[static_cast<unsigned char>(shifted[i])] = static_cast<std::uint8_t>(first + i);
    }
  };
  keys("1234567890-=", "!@#$%^&*()_+", scan::Digit1);
  keys("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  keys("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  keys("\\zxcvbnm,./", "|ZXCVBNM<>?", scan::Backslash);
  scan[' '] = scan::Space;
  scan['\t'] = scan::Tab;
  return scan;
}
inline constexpr std::array<std::uint8_t, 128> kAsciiScanCodes = makeAsciiScanCodes();

/// The US-layout scan code of an ASCII character's key; 0 for other characters.
constexpr std::uint8_t asciiScan(char32_t c) {
  return c < kAsciiScanCodes.size() ? kAsciiScanCodes[c] : 0;
}

/// The modifier keys held with a key.
struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
};

/// Keys without a character: the scan code the BIOS reports alone and with Shift, Ctrl or Alt
/// (0: that combination types nothing).
struct ExtendedKey {
  std::string_view name;
  std::uint8_t plain, shift, ctrl, alt;

  /// The code with `held` down: Alt over Ctrl over Shift; Ctrl+Alt types nothing, and neither
  /// does Alt with the keypad (`keypad`), whose Alt combinations enter character codes.
  constexpr std::uint8_t with(Modifiers held, bool keypad = false) const {
    if (held.alt) return held.ctrl || keypad ? 0 : alt;
    return held.ctrl ? ctrl : held.shift ? shift : plain;
  }
};
inline constexpr std::array<ExtendedKey, 22> kExtendedKeys{{
    {"F1", scan::F1, 0x54, 0x5E, 0x68},
    {"F2", scan::F1 + 1, 0x55, 0x5F, 0x69},
    {"F3", scan::F1 + 2, 0x56, 0x60, 0x6A},
    {"F4", scan::F1 + 3, 0x57, 0x61, 0x6B},
    {"F5", scan::F1 + 4, 0x58, 0x62, 0x6C},
    {"F6", scan::F1 + 5, 0x59, 0x63, 0x6D},
    {"F7", scan::F1 + 6, 0x5A, 0x64, 0x6E},
    {"F8", scan::F1 + 7, 0x5B, 0x65, 0x6F},
    {"F9", scan::F1 + 8, 0x5C, 0x66, 0x70},
    {"F10", scan::F10, 0x5D, 0x67, 0x71},
    {"F11", scan::F11, 0x87, 0x89, 0x8B},
    {"F12", scan::F12, 0x88, 0x8A, 0x8C},
    {"Home", scan::Home, scan::Home, 0x77, 0x97},
    {"Up", scan::Up, scan::Up, 0x8D, 0x98},
    {"PgUp", scan::PgUp, scan::PgUp, 0x84, 0x99},
    {"Left", scan::Left, scan::Left, 0x73, 0x9B},
    {"Right", scan::Right, scan::Right, 0x74, 0x9D},
    {"End", scan::End, scan::End, 0x75, 0x9F},
    {"Down", scan::Down, scan::Down, 0x91, 0xA0},
    {"PgDn", scan::PgDn, scan::PgDn, 0x76, 0xA1},
    {"Ins", scan::Ins, scan::Ins, 0x92, 0xA2},
    {"Del", scan::Del, scan::Del, 0x93, 0xA3},
}};
/// The keypad's 5 with Num Lock off: no name of its own, only a Ctrl combination.
inline constexpr ExtendedKey kKeypad5{"", scan::Keypad5, scan::Keypad5, scan::CtrlKeypad5, 0};

/// The extended key called `name` (exact spelling), or null.
constexpr const ExtendedKey* extendedKey(std::string_view name) {
  for (const ExtendedKey& key : kExtendedKeys)
    if (key.name == name) return &key;
  return nullptr;
}

/// A physical key of the PC keyboard, by its USB HID usage (keyboard page; the numbers SDL gives
/// its scancodes) and by its KeyboardEvent.code, with the scan code it sends. Keys that type
/// ASCII send the code of their character on a US keyboard.
struct PhysicalKey {
  std::uint16_t usage;
  /// Empty where browsers report the key under another key's name.
  std::string_view domCode;
  std::uint8_t scan;
  /// The key without a character it is (on the keypad: with Num Lock off), or null.
  const ExtendedKey* extended = nullptr;
  bool keypad = false;
};
/// The physical key with HID usage `usage` or KeyboardEvent.code `code`; null for keys the PC
/// keyboard does not have.
const PhysicalKey* physicalKeyByUsage(unsigned usage);
const PhysicalKey* physicalKeyByDomCode(std::string_view code);

/// The keys that type a control character (Enter, Esc, Backspace, Tab, by `scan`) with `held`
/// down; nothing for other keys.
std::optional<KeyEvent> controlCharacterKey(std::uint8_t scan, Modifiers held);

/// Ctrl with a key that types `character` in the user's layout: the PC's control codes (letters,
/// Space, [ \ ] 6 ^ - _, and 2 or @ for code 0), with scan code `scan` (0: the character's key
/// on a US keyboard). A key at a letter's place on a US keyboard gives that letter's code when
/// its character has none (layouts without Latin letters). Nothing for other keys.
std::optional<KeyEvent> ctrlKey(char32_t character, std::uint8_t scan);

/// Whether `key`, the key event ctrlKey gave for a key pressed with Ctrl (and no Alt), is the
/// host's quit key: Ctrl+Q, by the character of the user's layout, Shift or not. The window and
/// the page keep it and end the run as their close does. The programs never need it: promo
/// ends on any key, and hunchlot reads typed characters (its own way out is an upper-case Q on
/// the title screen), where Ctrl+Q would only type code 17.
constexpr bool isQuitKey(KeyEvent key) {
  return key.character == 17;
}

/// Alt with the key whose scan code is `scan`: no character and that scan code; the top row's
/// digits, minus and equals have codes of their own. Nothing for keys without a scan code.
std::optional<KeyEvent> altKey(std::uint8_t scan);

/// Key names compare ignoring case.
bool sameKeyName(std::string_view a, std::string_view b);

/// The key press of a named key, ignoring case: Enter, Esc, Backspace, Tab, Space and the
/// extended keys unmodified (F1..F12, Home, End, PgUp, PgDn, Ins, Del and the arrows).
std::optional<KeyEvent> namedKey(std::string_view name);

/// @endcond

}  // namespace pc
