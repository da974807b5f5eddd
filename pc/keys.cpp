/*
 * Turns physical keys, typed characters and key names into the character and scan code pairs that
 * the programs read. The lookups walk small constant tables in order, and nothing here is changed
 * at run time, so the functions can be called in any order. The two physical key lookups give a
 * pointer into a static table, or null. The translators give an empty optional when the key is not
 * theirs, which differs from an event whose character is 0.
 */
#include "pc/keys.h"

namespace pc {

// Folds only A to Z, whatever the locale; other bytes, such as those of UTF-8 text, must match
// exactly.
bool sameKeyName(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range below and stop a prefix from matching: "F1" is not "F10".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

namespace {

// Holds a whole event because these keys have a character; an extended key needs only its scan
// code.
struct NamedKey {
  std::string_view name;
  KeyEvent key;
};
constexpr NamedKey kCharacterKeys[] = {
    {"Enter", {code::Enter, scan::Enter}},
    {"Esc", {code::Esc, scan::Esc}},
    {"Backspace", {code::Backspace, scan::Backspace}},
    {"Tab", {code::Tab, scan::Tab}},
    {"Space", {code::Space, scan::Space}},
};

// Fills the extended pointers of the table below. The spelling must be that of kExtendedKeys, so
// "Ins" and not "Insert": an unknown name still compiles, but leaves a null pointer, and the key
// then counts as one without an extended code.
constexpr const ExtendedKey* named(std::string_view name) {
  return extendedKey(name);
}

// The Ctrl and Alt keys' codes, which both keys of each send.
constexpr std::uint8_t kCtrlScan = 0x1D, kAltScan = 0x38;

// The keyboard, row by row; the keypad's Enter and / send the codes of the main keys. Browsers call
// the ISO key beside Enter (usage 50) the backslash key; it sends that key's code on a PC keyboard.
constexpr PhysicalKey kPhysicalKeys[] = {
    {41, "Escape", scan::Esc},
    {58, "F1", scan::F1, named("F1")},
    {59, "F2", scan::F1 + 1, named("F2")},
    {60, "F3", scan::F1 + 2, named("F3")},
    {61, "F4", scan::F1 + 3, named("F4")},
    {62, "F5", scan::F1 + 4, named("F5")},
    {63, "F6", scan::F1 + 5, named("F6")},
    {64, "F7", scan::F1 + 6, named("F7")},
    {65, "F8", scan::F1 + 7, named("F8")},
    {66, "F9", scan::F1 + 8, named("F9")},
    {67, "F10", scan::F10, named("F10")},
    {68, "F11", 0x57, named("F11")},
    {69, "F12", 0x58, named("F12")},
    {71, "ScrollLock", 0x46},

    {53, "Backquote", asciiScan('`')},
    {30, "Digit1", asciiScan('1')},
    {31, "Digit2", asciiScan('2')},
    {32, "Digit3", asciiScan('3')},
    {33, "Digit4", asciiScan('4')},
    {34, "Digit5", asciiScan('5')},
    {35, "Digit6", asciiScan('6')},
    {36, "Digit7", asciiScan('7')},
    {37, "Digit8", asciiScan('8')},
    {38, "Digit9", asciiScan('9')},
    {39, "Digit0", asciiScan('0')},
    {45, "Minus", asciiScan('-')},
    {46, "Equal", asciiScan('=')},
    {42, "Backspace", scan::Backspace},

    {43, "Tab", scan::Tab},
    {20, "KeyQ", asciiScan('q')},
    {26, "KeyW", asciiScan('w')},
    {8, "KeyE", asciiScan('e')},
    {21, "KeyR", asciiScan('r')},
    {23, "KeyT", asciiScan('t')},
    {28, "KeyY", asciiScan('y')},
    {24, "KeyU", asciiScan('u')},
    {12, "KeyI", asciiScan('i')},
    {18, "KeyO", asciiScan('o')},
    {19, "KeyP", asciiScan('p')},
    {47, "BracketLeft", asciiScan('[')},
    {48, "BracketRight", asciiScan(']')},
    {49, "Backslash", asciiScan('\\')},
    {40, "Enter", scan::Enter},

    {57, "CapsLock", 0x3A},
    {4, "KeyA", asciiScan('a')},
    {22, "KeyS", asciiScan('s')},
    {7, "KeyD", asciiScan('d')},
    {9, "KeyF", asciiScan('f')},
    {10, "KeyG", asciiScan('g')},
    {11, "KeyH", asciiScan('h')},
    {13, "KeyJ", asciiScan('j')},
    {14, "KeyK", asciiScan('k')},
    {15, "KeyL", asciiScan('l')},
    {51, "Semicolon", asciiScan(';')},
    {52, "Quote", asciiScan('\'')},
    {50, "", asciiScan('\\')},

    {225, "ShiftLeft", 0x2A},
    {100, "IntlBackslash", 0x56},
    {29, "KeyZ", asciiScan('z')},
    {27, "KeyX", asciiScan('x')},
    {6, "KeyC", asciiScan('c')},
    {25, "KeyV", asciiScan('v')},
    {5, "KeyB", asciiScan('b')},
    {17, "KeyN", asciiScan('n')},
    {16, "KeyM", asciiScan('m')},
    {54, "Comma", asciiScan(',')},
    {55, "Period", asciiScan('.')},
    {56, "Slash", asciiScan('/')},
    {229, "ShiftRight", 0x36},

    {224, "ControlLeft", kCtrlScan},
    {226, "AltLeft", kAltScan},
    {44, "Space", scan::Space},
    {230, "AltRight", kAltScan},
    {228, "ControlRight", kCtrlScan},

    {73, "Insert", scan::Ins, named("Ins")},
    {74, "Home", scan::Home, named("Home")},
    {75, "PageUp", scan::PgUp, named("PgUp")},
    {76, "Delete", scan::Del, named("Del")},
    {77, "End", scan::End, named("End")},
    {78, "PageDown", scan::PgDn, named("PgDn")},
    {82, "ArrowUp", scan::Up, named("Up")},
    {80, "ArrowLeft", scan::Left, named("Left")},
    {81, "ArrowDown", scan::Down, named("Down")},
    {79, "ArrowRight", scan::Right, named("Right")},

    {83, "NumLock", 0x45},
    {84, "NumpadDivide", asciiScan('/')},
    {85, "NumpadMultiply", 0x37},
    {86, "NumpadSubtract", 0x4A},
    {95, "Numpad7", scan::Home, named("Home"), true},
    {96, "Numpad8", scan::Up, named("Up"), true},
    {97, "Numpad9", scan::PgUp, named("PgUp"), true},
    {87, "NumpadAdd", 0x4E},
    {92, "Numpad4", scan::Left, named("Left"), true},
    {93, "Numpad5", scan::Keypad5, &kKeypad5, true},
    {94, "Numpad6", scan::Right, named("Right"), true},
    {89, "Numpad1", scan::End, named("End"), true},
    {90, "Numpad2", scan::Down, named("Down"), true},
    {91, "Numpad3", scan::PgDn, named("PgDn"), true},
    {88, "NumpadEnter", scan::Enter},
    {98, "Numpad0", scan::Ins, named("Ins"), true},
    {99, "NumpadDecimal", scan::Del, named("Del"), true},
};

// Control codes of Ctrl with the punctuation that has one; a shifted character stands for
// its key.
struct ControlCode {
  // The plain character also finds the US key when the caller has no scan code: '^' with scan 0
  // gives code 30 and the scan code of '6', 0x07.
  char32_t plain, shifted;
  std::uint8_t code;
};
// Together with 1 to 26 for the letters, these give the codes 0 and 27 to 31.
constexpr ControlCode kControlPunctuation[] = {
    {'[', '{', code::Esc}, {'\\', '|', 28}, {']', '}', 29},
    {'6', '^', 30},        {'-', '_', 31},  {'2', '@', 0},
};

}  // namespace

const PhysicalKey* physicalKeyByUsage(unsigned usage) {
  for (const PhysicalKey& key : kPhysicalKeys)
    if (key.usage == usage) return &key;
  return nullptr;
}

const PhysicalKey* physicalKeyByDomCode(std::string_view code) {
  // The key with usage 50 has an empty name in the table, so an empty code would otherwise find
  // it.
  if (code.empty()) return nullptr;
  for (const PhysicalKey& key : kPhysicalKeys)
    if (key.domCode == code) return &key;
  return nullptr;
}

// Alt is tested before Ctrl, and Ctrl before Shift, so the first of them held decides, and Alt
// always clears the character.
std::optional<KeyEvent> controlCharacterKey(std::uint8_t scan, Modifiers held) {
  switch (scan) {
    case scan::Enter:
      if (held.alt) return KeyEvent{0, scan::Enter};
      return KeyEvent{held.ctrl ? code::LineFeed : code::Enter, scan::Enter};
    case scan::Esc:
      // The typed zero keeps both branches one byte wide; a plain 0 would make the result an int,
      // which the braces refuse to narrow.
      return KeyEvent{held.alt ? std::uint8_t{0} : code::Esc, scan::Esc};
    case scan::Backspace:
      if (held.alt) return KeyEvent{0, scan::Backspace};
      return KeyEvent{held.ctrl ? code::Delete : code::Backspace, scan::Backspace};
    case scan::Tab:
      if (held.alt) return KeyEvent{0, scan::AltTab};
      if (held.ctrl) return KeyEvent{0, scan::CtrlTab};
      // Shift+Tab keeps the scan code of Tab, so only its character 0 tells the two apart.
      return held.shift ? KeyEvent{0, scan::Tab} : KeyEvent{code::Tab, scan::Tab};
    default:
      return std::nullopt;
  }
}

// The character is tried before the key's place, so codes follow the user's layout: 'q' gives 113
// - 97 + 1 = 17 wherever the key sits. A Cyrillic character at scan 0x1E has no code of its own,
// so it takes that of 'a', 1.
std::optional<KeyEvent> ctrlKey(char32_t character, std::uint8_t scan) {
  auto withScan = [scan](std::uint8_t code, char32_t c) {
    return KeyEvent{code, scan != 0 ? scan : asciiScan(c)};
  };
  // Shift and Caps Lock thus make no difference to a letter's code.
  if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
  if (character >= 'a' && character <= 'z')
    return withScan(static_cast<std::uint8_t>(character - 'a' + 1), character);
  if (character == ' ') return withScan(code::Space, ' ');
  // Comes before the search by place, so that a layout with '-' where a US keyboard has a letter
  // still gives 31.
  for (const ControlCode& c : kControlPunctuation)
    if (character == c.plain || character == c.shifted) return withScan(c.code, c.plain);
  // Layouts without Latin letters: the letter of the key's place on a US keyboard.
  for (char32_t letter = 'a'; scan != 0 && letter <= 'z'; ++letter)
    if (asciiScan(letter) == scan)
      return KeyEvent{static_cast<std::uint8_t>(letter - 'a' + 1), scan};
  return std::nullopt;
}

std::optional<KeyEvent> altKey(std::uint8_t scan) {
  // The digits run from 0x02 to 0x0B, with 0 last: its key gives 0x78 + 9 = 0x81, just below the
  // code for minus.
  if (scan >= scan::Digit1 && scan < scan::Minus)
    return KeyEvent{0, static_cast<std::uint8_t>(scan::AltDigit1 + (scan - scan::Digit1))};
  if (scan == scan::Minus) return KeyEvent{0, scan::AltMinus};
  if (scan == scan::Equals) return KeyEvent{0, scan::AltEquals};
  // Must follow the top row's cases, as it passes any other scan code through unchanged: 0x1E, the
  // A key, stays 0x1E.
  if (scan != 0) return KeyEvent{0, scan};
  return std::nullopt;
}

std::optional<KeyEvent> namedKey(std::string_view name) {
  for (const NamedKey& key : kCharacterKeys)
    if (sameKeyName(name, key.name)) return key.key;
  // Takes the code the BIOS reports, which for F11 is 0x85 and not the 0x57 the key sends. No
  // entry has an empty name, so an empty one finds nothing.
  for (const ExtendedKey& key : kExtendedKeys)
    if (sameKeyName(name, key.name)) return KeyEvent{0, key.plain};
  return std::nullopt;
}

}  // namespace pc
