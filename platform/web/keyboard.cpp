#include "platform/web/keyboard.h"

#include <optional>

#include "pc/cp437.h"

namespace platform::web {

namespace {

// Ctrl with these letters stays the browser's: address bar, new window, reload, new tab, close
// tab. Browsers do not let a page have most of them anyway. (Ctrl+Q is the quit key, where the
// browser hands it to the page.)
constexpr std::string_view kBrowserCtrlLetters = "lnrtw";

// Whether Ctrl with the control code `code` is one of those letters.
bool browserCtrlLetter(std::uint8_t code) {
  return code >= 1 && code <= 26 &&
         kBrowserCtrlLetters.find(static_cast<char>('a' + code - 1)) != std::string_view::npos;
}

// Ctrl with the digit row switches tabs and zooms, by the key's place or by its character (the
// keypad's digits, + and - too).
bool switchesTabsOrZooms(long character, std::uint8_t scan) {
  constexpr std::string_view kCharacters = "0123456789-=_+";
  if (scan >= pc::scan::Digit1 && scan <= pc::scan::Equals) return true;
  return character < 128 &&
         kCharacters.find(static_cast<char>(character)) != std::string_view::npos;
}

KeyAction event(pc::KeyEvent key) {
  return {KeyAction::Event, key};
}
KeyAction event(std::uint8_t character, std::uint8_t scan) {
  return event(pc::KeyEvent{character, scan});
}
constexpr KeyAction kBrowser{KeyAction::Browser, {}};
constexpr KeyAction kKeep{KeyAction::Keep, {}};

// The one character `key` holds, or -1 when it names a key ("Enter", "Shift", "Dead", ...).
long singleCharacter(std::string_view key) {
  if (key.empty()) return -1;  // a synthetic event may have none
  std::size_t pos = 0;
  const long c = pc::decodeUtf8(key, pos);
  return c >= 0 && pos == key.size() ? c : -1;
}

}  // namespace

std::uint8_t pcScanCode(std::string_view code) {
  const pc::PhysicalKey* key = pc::physicalKeyByDomCode(code);
  return key ? key->scan : 0;
}

KeyAction classifyKeyDown(std::string_view code, std::string_view key, unsigned modifiers) {
  const bool shift = modifiers & kShift;
  // Ctrl+Alt is how some systems report AltGr; both type the layout's third-level characters.
  const bool altGraph = (modifiers & kAltGraph) || ((modifiers & kCtrl) && (modifiers & kAlt));
  const bool ctrl = (modifiers & kCtrl) && !altGraph;
  const bool alt = (modifiers & kAlt) && !altGraph;
  // The system's and the browser's: Meta (Super, Command) and Alt combinations (menus, history).
  if ((modifiers & kMeta) || alt) return kBrowser;
  const std::uint8_t scan = pcScanCode(code);
  const pc::Modifiers held{shift, ctrl, false};

  // Keys named alike in `key` and `code`: `key` follows Num Lock on the keypad.
  const pc::PhysicalKey* named = pc::physicalKeyByDomCode(key);
  if (named && !named->keypad) {
    // Tab and Shift+Tab move the focus through the page (the programs never need Tab), Ctrl+Tab
    // switches tabs.
    if (named->scan == pc::scan::Tab) return kBrowser;
    if (auto control = pc::controlCharacterKey(named->scan, held)) return event(*control);
    if (named->extended) {
      // Ctrl with function keys closes and reloads; Ctrl+PgUp/PgDn switches tabs.
      const std::string_view name = named->extended->name;
      if (ctrl && (name.starts_with("F") || name.starts_with("Pg"))) return kBrowser;
      return event(0, named->extended->with(held));
    }
  }

  const long character = singleCharacter(key);
  if (character < 0) {
    // Modifiers alone, locks, dead keys, input methods, media keys, the keypad's 5 without
    // Num Lock: the browser's (dead keys and input methods then bring their text).
    return kBrowser;
  }
  if (ctrl) {
    if (switchesTabsOrZooms(character, scan)) return kBrowser;
    const auto control = pc::ctrlKey(static_cast<char32_t>(character), scan);
    if (control && pc::isQuitKey(*control)) return {KeyAction::Quit, {}};
    if (!control || browserCtrlLetter(control->character)) return kBrowser;
    return event(*control);
  }
  const int byte = pc::unicodeToCp437(static_cast<char32_t>(character));
  // A character code page 437 cannot show types nothing, but its key stays the page's.
  if (byte <= 0) return kKeep;
  // A character from the on-screen keyboard takes the scan code of its US key.
  return event(static_cast<std::uint8_t>(byte),
               scan != 0 || byte >= 128 ? scan : pc::asciiScan(static_cast<char32_t>(byte)));
}

}  // namespace platform::web
