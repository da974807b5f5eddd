#include "platform/web/keyboard.h"

#include <utility>

#include "pc/cp437.h"

namespace platform::web {

namespace {

// Physical keys and their PC scan codes (the code the keyboard BIOS reports with the key).
// Keys that type ASCII take the code of their character on a US keyboard.
constexpr std::uint8_t ascii(char c) {
  return pc::kAsciiScanCodes[static_cast<unsigned char>(c)];
}
constexpr std::pair<std::string_view, std::uint8_t> kScanCodes[] = {
    {"Escape", pc::scan::Esc},
    {"Digit1", ascii('1')},
    {"Digit2", ascii('2')},
    {"Digit3", ascii('3')},
    {"Digit4", ascii('4')},
    {"Digit5", ascii('5')},
    {"Digit6", ascii('6')},
    {"Digit7", ascii('7')},
    {"Digit8", ascii('8')},
    {"Digit9", ascii('9')},
    {"Digit0", ascii('0')},
    {"Minus", ascii('-')},
    {"Equal", ascii('=')},
    {"Backspace", pc::scan::Backspace},
    {"Tab", pc::scan::Tab},
    {"KeyQ", ascii('q')},
    {"KeyW", ascii('w')},
    {"KeyE", ascii('e')},
    {"KeyR", ascii('r')},
    {"KeyT", ascii('t')},
    {"KeyY", ascii('y')},
    {"KeyU", ascii('u')},
    {"KeyI", ascii('i')},
    {"KeyO", ascii('o')},
    {"KeyP", ascii('p')},
    {"BracketLeft", ascii('[')},
    {"BracketRight", ascii(']')},
    {"Enter", pc::scan::Enter},
    {"ControlLeft", pc::scan::LeftCtrl},
    {"KeyA", ascii('a')},
    {"KeyS", ascii('s')},
    {"KeyD", ascii('d')},
    {"KeyF", ascii('f')},
    {"KeyG", ascii('g')},
    {"KeyH", ascii('h')},
    {"KeyJ", ascii('j')},
    {"KeyK", ascii('k')},
    {"KeyL", ascii('l')},
    {"Semicolon", ascii(';')},
    {"Quote", ascii('\'')},
    {"Backquote", ascii('`')},
    {"ShiftLeft", pc::scan::LeftShift},
    {"Backslash", pc::scan::Backslash},
    {"KeyZ", ascii('z')},
    {"KeyX", ascii('x')},
    {"KeyC", ascii('c')},
    {"KeyV", ascii('v')},
    {"KeyB", ascii('b')},
    {"KeyN", ascii('n')},
    {"KeyM", ascii('m')},
    {"Comma", ascii(',')},
    {"Period", ascii('.')},
    {"Slash", pc::scan::Slash},
    {"ShiftRight", pc::scan::RightShift},
    {"NumpadMultiply", pc::scan::KeypadStar},
    {"AltLeft", pc::scan::LeftAlt},
    {"Space", pc::scan::Space},
    {"CapsLock", pc::scan::CapsLock},
    {"F1", pc::scan::F1},
    {"F2", pc::scan::F1 + 1},
    {"F3", pc::scan::F1 + 2},
    {"F4", pc::scan::F1 + 3},
    {"F5", pc::scan::F1 + 4},
    {"F6", pc::scan::F1 + 5},
    {"F7", pc::scan::F1 + 6},
    {"F8", pc::scan::F1 + 7},
    {"F9", pc::scan::F1 + 8},
    {"F10", pc::scan::F10},
    {"NumLock", pc::scan::NumLock},
    {"ScrollLock", pc::scan::ScrollLock},
    {"Numpad7", pc::scan::Home},
    {"Home", pc::scan::Home},
    {"Numpad8", pc::scan::Up},
    {"ArrowUp", pc::scan::Up},
    {"Numpad9", pc::scan::PgUp},
    {"PageUp", pc::scan::PgUp},
    {"NumpadSubtract", pc::scan::KeypadMinus},
    {"Numpad4", pc::scan::Left},
    {"ArrowLeft", pc::scan::Left},
    {"Numpad5", pc::scan::Keypad5},
    {"Numpad6", pc::scan::Right},
    {"ArrowRight", pc::scan::Right},
    {"NumpadAdd", pc::scan::KeypadPlus},
    {"Numpad1", pc::scan::End},
    {"End", pc::scan::End},
    {"Numpad2", pc::scan::Down},
    {"ArrowDown", pc::scan::Down},
    {"Numpad3", pc::scan::PgDn},
    {"PageDown", pc::scan::PgDn},
    {"Numpad0", pc::scan::Ins},
    {"Insert", pc::scan::Ins},
    {"NumpadDecimal", pc::scan::Del},
    {"Delete", pc::scan::Del},
    {"IntlBackslash", pc::scan::ExtraBackslash},
    {"F11", pc::scan::F11Key},
    {"F12", pc::scan::F12Key},
    {"NumpadEnter", pc::scan::Enter},
    {"NumpadDivide", pc::scan::Slash},
    {"ControlRight", pc::scan::LeftCtrl},
    {"AltRight", pc::scan::LeftAlt},
};

// Keys without a character, by KeyboardEvent.key, and the name of their PC key.
constexpr std::pair<std::string_view, std::string_view> kSpecialKeys[] = {
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
    {"F12", "F12"},
    {"Home", "Home"},
    {"ArrowUp", "Up"},
    {"PageUp", "PgUp"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"End", "End"},
    {"ArrowDown", "Down"},
    {"PageDown", "PgDn"},
    {"Insert", "Ins"},
    {"Delete", "Del"},
};

// Ctrl with these letters stays the browser's: address bar, new window, quit, reload, new tab,
// close tab. Browsers do not let a page have most of them anyway.
constexpr std::string_view kBrowserCtrlLetters = "lnqrtw";

KeyAction event(std::uint8_t character, std::uint8_t scan) {
  return {KeyAction::Event, {character, scan}};
}
constexpr KeyAction kBrowser{KeyAction::Browser, {}};
constexpr KeyAction kKeep{KeyAction::Keep, {}};

// The one character `key` holds, or -1 when it names a key ("Enter", "Shift", "Dead", ...).
long singleCharacter(std::string_view key) {
  std::size_t pos = 0;
  const long c = pc::decodeUtf8(key, pos);
  return c >= 0 && pos == key.size() ? c : -1;
}

// Ctrl with a character key: the control codes of the PC keyboard, by the character the key
// types in the user's layout, or by the key's place for layouts without Latin letters.
KeyAction controlKey(std::string_view code, long character, std::uint8_t scan) {
  if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
  if ((character < 'a' || character > 'z') && code.size() == 4 && code.starts_with("Key"))
    character = code[3] - 'A' + 'a';
  if (character >= 'a' && character <= 'z') {
    if (kBrowserCtrlLetters.find(static_cast<char>(character)) != std::string_view::npos)
      return kBrowser;
    return event(static_cast<std::uint8_t>(character - 'a' + 1), scan);
  }
  switch (character) {
    case ' ':
      return event(pc::code::Space, scan);
    case '[':
      return event(pc::code::Esc, scan);
    case '\\':
      return event(28, scan);
    case ']':
      return event(29, scan);
    default:
      // Ctrl with digits, minus and equals switches tabs and zooms.
      return kBrowser;
  }
}

}  // namespace

std::uint8_t pcScanCode(std::string_view code) {
  for (const auto& [name, scan] : kScanCodes)
    if (name == code) return scan;
  return 0;
}

KeyAction classifyKeyDown(std::string_view code, std::string_view key, unsigned modifiers) {
  const bool shift = modifiers & kShift;
  // Ctrl+Alt is how some systems report AltGr; both type the layout's third-level characters.
  const bool altGraph = (modifiers & kAltGraph) || ((modifiers & kCtrl) && (modifiers & kAlt));
  const bool ctrl = (modifiers & kCtrl) && !altGraph;
  const bool alt = (modifiers & kAlt) && !altGraph;
  // The system's and the browser's: Meta (Super, Command) and Alt combinations (menus, history).
  if ((modifiers & kMeta) || alt) return kBrowser;
  const std::uint8_t scan = code.empty() ? 0 : pcScanCode(code);

  if (key == "Enter") return event(ctrl ? pc::code::LineFeed : pc::code::Enter, pc::scan::Enter);
  if (key == "Escape") return event(pc::code::Esc, pc::scan::Esc);
  if (key == "Backspace")
    return event(ctrl ? pc::code::Delete : pc::code::Backspace, pc::scan::Backspace);
  if (key == "Tab") {
    if (ctrl) return kBrowser;  // switches tabs
    return shift ? event(0, pc::scan::Tab) : event(pc::code::Tab, pc::scan::Tab);
  }
  for (const auto& [browserName, pcName] : kSpecialKeys) {
    if (browserName != key) continue;
    const pc::ExtendedKey& k = *pc::extendedKey(pcName);
    // Ctrl with function keys closes and reloads; Ctrl+PgUp/PgDn switches tabs.
    if (ctrl && (pcName.starts_with("F") || pcName.starts_with("Pg"))) return kBrowser;
    return event(0, ctrl ? k.ctrl : shift ? k.shift : k.plain);
  }

  const long character = singleCharacter(key);
  if (character < 0) {
    // Modifiers alone, locks, dead keys, input methods, media keys, the keypad's 5 without
    // Num Lock: the browser's (dead keys and input methods then bring their text).
    return kBrowser;
  }
  if (ctrl) return controlKey(code, character, scan);
  const int byte = pc::unicodeToCp437(static_cast<char32_t>(character));
  // A character code page 437 cannot show types nothing, but its key stays the page's.
  if (byte <= 0) return kKeep;
  // A character from the on-screen keyboard takes the scan code of its US key.
  return event(static_cast<std::uint8_t>(byte),
               scan != 0 || byte >= 128 ? scan : pc::kAsciiScanCodes[byte]);
}

}  // namespace platform::web
