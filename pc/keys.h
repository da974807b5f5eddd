#pragma once
// The PC keyboard: key events as the keyboard BIOS reports them (character code and scan code),
// the scan codes of the US layout, and the names the hosts give to keys without a character.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// One key press: character code (0 for keys without one) and PC scan code.
struct KeyEvent {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
};

// Character codes of the keys that type a control character.
namespace code {
inline constexpr std::uint8_t Backspace = 8, Tab = 9, LineFeed = 10, Enter = 13, Esc = 27,
                              Space = 32, Delete = 127;
}  // namespace code

// Scan codes (set 1) of the keys the hosts name; F11 and F12 as the BIOS reports them (the
// keys themselves are F11Key and F12Key).
namespace scan {
inline constexpr std::uint8_t Esc = 0x01, Digit1 = 0x02, Minus = 0x0C, Equals = 0x0D,
                              Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C, Space = 0x39, F1 = 0x3B,
                              F10 = 0x44, Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B,
                              Right = 0x4D, End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52,
                              Del = 0x53, F11 = 0x85, F12 = 0x86;
// Keys that type no character or change the others, by their place on the keyboard.
inline constexpr std::uint8_t LeftCtrl = 0x1D, LeftShift = 0x2A, RightShift = 0x36,
                              KeypadStar = 0x37, LeftAlt = 0x38, CapsLock = 0x3A, NumLock = 0x45,
                              ScrollLock = 0x46, KeypadMinus = 0x4A, Keypad5 = 0x4C,
                              KeypadPlus = 0x4E, Backslash = 0x2B, Slash = 0x35,
                              ExtraBackslash = 0x56, F11Key = 0x57, F12Key = 0x58;
// Ctrl with keypad 5 (Num Lock off): the one code that key has.
inline constexpr std::uint8_t CtrlKeypad5 = 0x8F;
// Alt with the top row's 1..=: codes of their own, from 0x78.
inline constexpr std::uint8_t AltDigit1 = 0x78, AltMinus = 0x82, AltEquals = 0x83;
// Tab with Ctrl and Alt.
inline constexpr std::uint8_t CtrlTab = 0x94, AltTab = 0xA5;
}  // namespace scan

// US-layout scan codes of the printable ASCII characters (and Tab); a shifted character takes
// the scan code of its key. 0 for other codes.
constexpr std::array<std::uint8_t, 128> makeAsciiScanCodes() {
  std::array<std::uint8_t, 128> scan{};
  auto keys = [&scan](std::string_view plain, std::string_view shifted, std::uint8_t first) {
    for (std::size_t i = 0; i < plain.size(); ++i) {
      scan[static_cast<unsigned char>(plain[i])] = static_cast<std::uint8_t>(first + i);
      scan[static_cast<unsigned char>(shifted[i])] = static_cast<std::uint8_t>(first + i);
    }
  };
  keys("1234567890-=", "!@#$%^&*()_+", 0x02);
  keys("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  keys("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  keys("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  scan[' '] = scan::Space;
  scan['\t'] = scan::Tab;
  return scan;
}
inline constexpr std::array<std::uint8_t, 128> kAsciiScanCodes = makeAsciiScanCodes();

// Keys without a character: the scan code the BIOS reports alone and with Shift, Ctrl or Alt
// (0: that combination types nothing).
struct ExtendedKey {
  std::string_view name;
  std::uint8_t plain, shift, ctrl, alt;
};
inline constexpr std::array<ExtendedKey, 22> kExtendedKeys{{
    {"F1", 0x3B, 0x54, 0x5E, 0x68},    {"F2", 0x3C, 0x55, 0x5F, 0x69},
    {"F3", 0x3D, 0x56, 0x60, 0x6A},    {"F4", 0x3E, 0x57, 0x61, 0x6B},
    {"F5", 0x3F, 0x58, 0x62, 0x6C},    {"F6", 0x40, 0x59, 0x63, 0x6D},
    {"F7", 0x41, 0x5A, 0x64, 0x6E},    {"F8", 0x42, 0x5B, 0x65, 0x6F},
    {"F9", 0x43, 0x5C, 0x66, 0x70},    {"F10", 0x44, 0x5D, 0x67, 0x71},
    {"F11", 0x85, 0x87, 0x89, 0x8B},   {"F12", 0x86, 0x88, 0x8A, 0x8C},
    {"Home", 0x47, 0x47, 0x77, 0x97},  {"Up", 0x48, 0x48, 0x8D, 0x98},
    {"PgUp", 0x49, 0x49, 0x84, 0x99},  {"Left", 0x4B, 0x4B, 0x73, 0x9B},
    {"Right", 0x4D, 0x4D, 0x74, 0x9D}, {"End", 0x4F, 0x4F, 0x75, 0x9F},
    {"Down", 0x50, 0x50, 0x91, 0xA0},  {"PgDn", 0x51, 0x51, 0x76, 0xA1},
    {"Ins", 0x52, 0x52, 0x92, 0xA2},   {"Del", 0x53, 0x53, 0x93, 0xA3},
}};

// The extended key called `name` (exact spelling), or null.
constexpr const ExtendedKey* extendedKey(std::string_view name) {
  for (const ExtendedKey& key : kExtendedKeys)
    if (key.name == name) return &key;
  return nullptr;
}

// Key names compare ignoring case.
bool sameKeyName(std::string_view a, std::string_view b);

// The key press of a named key, ignoring case: Enter, Esc, Backspace, Tab, Space and the
// extended keys unmodified (F1..F12, Home, End, PgUp, PgDn, Ins, Del and the arrows).
std::optional<KeyEvent> namedKey(std::string_view name);

}  // namespace pc
