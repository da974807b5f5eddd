// The PC keyboard shared by the hosts: the physical key table by HID usage and by the browser's
// key code, the Ctrl and Alt rules, and the browser's key presses made into PC keys with them.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "platform/web/keyboard.h"
#include "support/key_events.h"

namespace {

using pc::KeyEvent;

// Several keys share a scan code, so the scan code alone can't tell them apart: Slash and
// NumpadDivide both send 0x35, Enter and NumpadEnter both 0x1C. The test therefore looks each key
// up by usage and by browser code and compares the table entries themselves.
TEST(PhysicalKeys, UsageAndBrowserCodeNameTheSameKey) {
  // HID usage, browser code, scan code: one row of each part of the keyboard.
  struct Row {
    unsigned usage;
    const char* dom;
    std::uint8_t scan;
  };
  const Row rows[] = {
      {4, "KeyA", 0x1E},          {29, "KeyZ", 0x2C},
      {30, "Digit1", 0x02},       {39, "Digit0", 0x0B},
      {40, "Enter", 0x1C},        {49, "Backslash", 0x2B},
      {56, "Slash", 0x35},        {58, "F1", 0x3B},
      {68, "F11", 0x57},          {69, "F12", 0x58},
      {74, "Home", 0x47},         {82, "ArrowUp", 0x48},
      {84, "NumpadDivide", 0x35}, {88, "NumpadEnter", 0x1C},
      {93, "Numpad5", 0x4C},      {100, "IntlBackslash", 0x56},
      {224, "ControlLeft", 0x1D}, {230, "AltRight", 0x38},
  };
  for (const Row& row : rows) {
    const pc::PhysicalKey* byUsage = pc::physicalKeyByUsage(row.usage);
    // A missing entry ends the test here, because the scan check below dereferences the pointer.
    ASSERT_NE(byUsage, nullptr) << row.dom;
    // This compares addresses: both lookups have to return the same table entry, not two entries
    // with equal contents.
    EXPECT_EQ(byUsage, pc::physicalKeyByDomCode(row.dom)) << row.dom;
    EXPECT_EQ(byUsage->scan, row.scan) << row.dom;
  }
  // The ISO key beside Enter sends the backslash key's code; browsers give it that key's name.
  ASSERT_NE(pc::physicalKeyByUsage(50), nullptr);
  EXPECT_EQ(pc::physicalKeyByUsage(50)->scan, 0x2B);
  // Keys the PC keyboard lacks, and the empty code of typing without a key.
  EXPECT_EQ(pc::physicalKeyByUsage(70), nullptr);   // Print Screen
  EXPECT_EQ(pc::physicalKeyByUsage(227), nullptr);  // left GUI
  EXPECT_EQ(pc::physicalKeyByDomCode(""), nullptr);
  EXPECT_EQ(pc::physicalKeyByDomCode("MetaLeft"), nullptr);
}

// Walks the usages 0 to 255 through the lookup and checks the rules that hold between table
// entries. Gaps in the numbering are skipped, so only the final count notices a key that has gone
// missing.
TEST(PhysicalKeys, EachUsageAndBrowserCodeOnce) {
  std::set<std::string> codes;
  int keys = 0;
  for (unsigned usage = 0; usage < 256; ++usage) {
    const pc::PhysicalKey* key = pc::physicalKeyByUsage(usage);
    if (!key) continue;
    ++keys;
    EXPECT_EQ(key->usage, usage);
    // Scan code 0 stands for no key in the modifier rules, as in altKey(0), so no real key may
    // carry it.
    EXPECT_NE(key->scan, 0) << usage;
    // A key without a browser code of its own is reachable by usage only. Empty codes are left out
    // of the uniqueness check, since they would collide with each other.
    if (!key->domCode.empty()) {
      // insert() returns false in second when the code is already in the set, which is how a
      // browser code given to two keys shows up.
      EXPECT_TRUE(codes.insert(std::string(key->domCode)).second) << key->domCode;
    }
    // The keypad's navigation keys and the extended keys send the extended key's own code,
    // except F11 and F12, which the BIOS reports under codes of their own.
    if (key->extended && key->extended->name != "F11" && key->extended->name != "F12") {
      // Home shows the rule: its scan code and its unmodified extended code are both 0x47. F11
      // shows the exception: the key is 0x57, but a plain press is reported as 0x85.
      EXPECT_EQ(key->scan, key->extended->plain) << usage;
    }
  }
  // Adding a key to the table or removing one means changing this number too.
  EXPECT_EQ(keys, 101);
}

TEST(ModifierRules, CtrlAltAndShiftPickTheBiosCode) {
  struct Case {
    const char* name;
    // An empty optional means the combination gives no PC key. That differs from an event whose
    // character is 0, such as Ctrl+2, which is {0, 0x03}.
    std::optional<KeyEvent> got, want;
  };
  const pc::ExtendedKey& home = *pc::extendedKey("Home");
  // Keys without a character are reported as character 0 plus a code, so only the code varies in
  // these rows.
  auto code = [](std::uint8_t scan) { return KeyEvent{0, scan}; };
  // A Ctrl+letter character is the letter's place in the alphabet, so c gives 3. A scan code
  // passed in is kept ('a' with 0x10 stays at 0x10), while 0 means the key is unknown and is found
  // from the character ('A' gives 0x1E). A non-Latin letter takes the Latin letter at its place:
  // 0x10 is Q, hence 17. The Alt rows for the digit row lie 0x76 above the scan code: 0x02 gives
  // 0x78 and 0x0D gives 0x83.
  const Case cases[] = {
      {"Ctrl+letter", pc::ctrlKey('c', 0x2E), KeyEvent{3, 0x2E}},
      {"Ctrl+capital takes its key", pc::ctrlKey('A', 0), KeyEvent{1, 0x1E}},
      {"Ctrl+letter by layout", pc::ctrlKey('a', 0x10), KeyEvent{1, 0x10}},
      {"Ctrl+non-Latin letter by place", pc::ctrlKey(U'\u0439', 0x10), KeyEvent{17, 0x10}},
      {"Ctrl+Space", pc::ctrlKey(' ', 0), KeyEvent{32, 0x39}},
      {"Ctrl+[", pc::ctrlKey('[', 0), KeyEvent{27, 0x1A}},
      {"Ctrl+\\", pc::ctrlKey('\\', 0), KeyEvent{28, 0x2B}},
      {"Ctrl+]", pc::ctrlKey(']', 0), KeyEvent{29, 0x1B}},
      {"Ctrl+6 and Ctrl+^", pc::ctrlKey('^', 0), KeyEvent{30, 0x07}},
      {"Ctrl+- and Ctrl+_", pc::ctrlKey('-', 0x0C), KeyEvent{31, 0x0C}},
      {"Ctrl+2 is code 0", pc::ctrlKey('2', 0), KeyEvent{0, 0x03}},
      {"Ctrl+other punctuation", pc::ctrlKey(';', 0x27), std::nullopt},
      {"Ctrl+digit", pc::ctrlKey('5', 0x06), std::nullopt},
      {"Alt+letter", pc::altKey(0x2D), code(0x2D)},
      {"Alt+1", pc::altKey(0x02), code(0x78)},
      {"Alt+0", pc::altKey(0x0B), code(0x81)},
      {"Alt+-", pc::altKey(0x0C), code(0x82)},
      {"Alt+=", pc::altKey(0x0D), code(0x83)},
      {"Alt+punctuation", pc::altKey(0x27), code(0x27)},
      {"Alt+no key", pc::altKey(0), std::nullopt},
      {"Enter", pc::controlCharacterKey(0x1C, {}), KeyEvent{13, 0x1C}},
      {"Ctrl+Enter", pc::controlCharacterKey(0x1C, {.ctrl = true}), KeyEvent{10, 0x1C}},
      {"Alt+Enter", pc::controlCharacterKey(0x1C, {.alt = true}), code(0x1C)},
      {"Alt+Esc", pc::controlCharacterKey(0x01, {.alt = true}), code(0x01)},
      {"Ctrl+Backspace", pc::controlCharacterKey(0x0E, {.ctrl = true}), KeyEvent{127, 0x0E}},
      {"Shift+Tab", pc::controlCharacterKey(0x0F, {.shift = true}), code(0x0F)},
      {"Ctrl+Tab", pc::controlCharacterKey(0x0F, {.ctrl = true}), code(0x94)},
      {"Alt+Tab", pc::controlCharacterKey(0x0F, {.alt = true}), code(0xA5)},
      {"not a control character key", pc::controlCharacterKey(0x1E, {}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  EXPECT_EQ(home.with({}), 0x47);
  EXPECT_EQ(home.with({.shift = true}), 0x47);
  // Ctrl wins over Shift: the result is the Ctrl code, not the shifted one.
  EXPECT_EQ(home.with({.shift = true, .ctrl = true}), 0x77);
  // Ctrl and Alt together give 0, meaning no code, rather than either key's own code.
  EXPECT_EQ(home.with({.ctrl = true, .alt = true}), 0);
  EXPECT_EQ(home.with({.alt = true}), 0x97);
  EXPECT_EQ(home.with({.alt = true}, true), 0);  // keypad Alt enters character codes
  EXPECT_EQ(pc::kKeypad5.with({}), 0x4C);
  EXPECT_EQ(pc::kKeypad5.with({.ctrl = true}), 0x8F);
}

// ---- the browser's key presses ----

using platform::web::KeyAction;
namespace web = platform::web;

// A synthetic event may carry an empty key: nothing is read past it, and it types nothing.
TEST(BrowserKeys, AnEmptyKeyIsNoCharacter) {
  const std::string_view behind = "a";
  // The view still points at the 'a', so a decoder that reads a byte before checking the length
  // would return that letter instead of -1.
  const std::string_view empty = behind.substr(0, 0);  // nothing, with a byte behind it
  std::size_t pos = 0;
  EXPECT_EQ(pc::decodeUtf8(empty, pos), -1);
  EXPECT_EQ(pos, 0u);
  // The physical code names a real key, yet the empty key text must not be replaced by that key's
  // letter.
  const web::KeyAction action = web::classifyKeyDown("KeyA", empty, 0);
  EXPECT_EQ(action.kind, web::KeyAction::Browser);
}

TEST(BrowserKeys, BecomeThePcKeyOrStayTheBrowsers) {
  constexpr auto Event = KeyAction::Event, Keep = KeyAction::Keep, Browser = KeyAction::Browser,
                 Quit = KeyAction::Quit;
  struct Case {
    const char* name;
    const char* code;
    const char* key;
    unsigned modifiers;
    KeyAction::Kind kind;
    // Rows that expect no event leave these at 0, and the loop doesn't look at them.
    std::uint8_t character = 0, scan = 0;
  };
  // The key text decides the character and the code gives the scan code. Numpad8 is 0x48 in both
  // rows, but carries '8' only when the text is "8". With an empty code the scan code comes from
  // the character, so z gives 0x2C. Text arrives as UTF-8: the bytes c3 bc are one letter, 0x81 in
  // code page 437. Ctrl with Alt counts as typing, not as a Ctrl key.
  const Case cases[] = {
      {"letter", "KeyA", "a", 0, Event, 'a', 0x1E},
      {"layout's letter at another place", "KeyQ", "a", 0, Event, 'a', 0x10},
      {"shifted digit", "Digit1", "!", web::kShift, Event, '!', 0x02},
      {"code page 437 letter", "BracketLeft", "\xc3\xbc", 0, Event, 0x81, 0x1A},
      {"character code page 437 lacks", "KeyE", "\xe2\x82\xac", 0, Keep},
      {"on-screen keyboard", "", "z", 0, Event, 'z', 0x2C},
      {"ISO key beside Enter", "Backslash", "#", 0, Event, '#', 0x2B},
      {"Enter", "Enter", "Enter", 0, Event, 13, 0x1C},
      {"keypad Enter", "NumpadEnter", "Enter", 0, Event, 13, 0x1C},
      {"Ctrl+Enter", "Enter", "Enter", web::kCtrl, Event, 10, 0x1C},
      {"Esc", "Escape", "Escape", 0, Event, 27, 0x01},
      {"Ctrl+Backspace", "Backspace", "Backspace", web::kCtrl, Event, 127, 0x0E},
      {"Up", "ArrowUp", "ArrowUp", 0, Event, 0, 0x48},
      {"keypad 8 without Num Lock", "Numpad8", "ArrowUp", 0, Event, 0, 0x48},
      {"keypad 8 with Num Lock", "Numpad8", "8", 0, Event, '8', 0x48},
      {"Ctrl+Home", "Home", "Home", web::kCtrl, Event, 0, 0x77},
      {"Shift+F1", "F1", "F1", web::kShift, Event, 0, 0x54},
      {"F11", "F11", "F11", 0, Event, 0, 0x85},
      {"Ctrl+C", "KeyC", "c", web::kCtrl, Event, 3, 0x2E},
      {"Ctrl+Shift+C", "KeyC", "C", web::kCtrl | web::kShift, Event, 3, 0x2E},
      {"Ctrl+non-Latin letter", "KeyF", "\xd0\xb0", web::kCtrl, Event, 6, 0x21},
      {"Ctrl+[", "BracketLeft", "[", web::kCtrl, Event, 27, 0x1A},
      {"Ctrl+Space", "Space", " ", web::kCtrl, Event, 32, 0x39},
      {"AltGr types its character", "KeyQ", "@", web::kCtrl | web::kAlt, Event, '@', 0x10},
      // The quit key, by the layout's letter.
      {"Ctrl+Q", "KeyQ", "q", web::kCtrl, Quit},
      {"Ctrl+Shift+Q", "KeyQ", "Q", web::kCtrl | web::kShift, Quit},
      {"Ctrl+Q at another place", "KeyA", "q", web::kCtrl, Quit},
      // The browser's own: tabs, zoom, reload, menus, the system's keys.
      {"Ctrl+W", "KeyW", "w", web::kCtrl, Browser},
      {"Ctrl+T", "KeyT", "t", web::kCtrl, Browser},
      {"Ctrl+digit", "Digit1", "1", web::kCtrl, Browser},
      {"Ctrl+digit row by place", "Digit1", "&", web::kCtrl, Browser},
      {"Ctrl+minus", "Minus", "-", web::kCtrl, Browser},
      {"Tab", "Tab", "Tab", 0, Browser},  // moves the focus
      {"Shift+Tab", "Tab", "Tab", web::kShift, Browser},
      {"Ctrl+Tab", "Tab", "Tab", web::kCtrl, Browser},
      {"Ctrl+F5", "F5", "F5", web::kCtrl, Browser},
      {"Ctrl+PgDn", "PageDown", "PageDown", web::kCtrl, Browser},
      {"Alt+letter", "KeyF", "f", web::kAlt, Browser},
      {"Meta+letter", "KeyA", "a", web::kMeta, Browser},
      {"Shift alone", "ShiftLeft", "Shift", web::kShift, Browser},
      {"dead key", "BracketLeft", "Dead", 0, Browser},
      {"keypad 5 without Num Lock", "Numpad5", "Clear", 0, Browser},
  };
  for (const Case& c : cases) {
    const KeyAction action = web::classifyKeyDown(c.code, c.key, c.modifiers);
    EXPECT_EQ(action.kind, c.kind) << c.name;
    if (c.kind == Event) {
      // The extra parentheses keep the macro from splitting its arguments at the comma inside the
      // braces.
      EXPECT_EQ(action.event, (KeyEvent{c.character, c.scan})) << c.name;
    }
  }
}

}  // namespace
