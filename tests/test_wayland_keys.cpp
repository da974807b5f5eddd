// Key presses on a Wayland desktop: the compositor's key numbers and real keymaps (US, German,
// Russian) through the window's own Wayland keyboard, sorted by the window's events into the
// program's PC keys and the window's own keys as the SDL window sorts them.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <initializer_list>
#include <ostream>
#include <vector>

#include "pc/keys.h"
#include "platform/window/events.h"
#include "platform/window/wayland_keys.h"
#include "support/key_events.h"

namespace {

using platform::window::HostAction;

// Linux input codes of the keys the cases press.
enum Code : std::uint32_t {
  Esc = 1,
  Key0 = 11,
  Minus = 12,
  Equal = 13,
  Backspace = 14,
  Q = 16,
  Y = 21,
  RightBrace = 27,
  Enter = 28,
  LeftCtrl = 29,
  A = 30,
  LeftShift = 42,
  X = 45,
  LeftAlt = 56,
  F1 = 59,
  NumLock = 69,
  Kp7 = 71,
  KpPlus = 78,
  F11 = 87,
  F12 = 88,
  RightAlt = 100,
  ArrowUp = 103,
  Key5 = 6,
};

// A keyboard with one layout, typing into the window's events.
class Keyboard {
 public:
  explicit Keyboard(const char* layout) {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap_) state_ = xkb_state_new(keymap_);
  }
  ~Keyboard() {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
  }
  bool ready() const { return state_ != nullptr; }

  // Num Lock pressed and released: locked on.
  void lockNum() {
    xkb_state_update_key(state_, NumLock + 8, XKB_KEY_DOWN);
    xkb_state_update_key(state_, NumLock + 8, XKB_KEY_UP);
  }

  struct Typed {
    std::vector<pc::KeyEvent> keys;
    std::vector<HostAction> actions;
    bool closed = false;
  };
  // `code` pressed with the keys `held` down.
  Typed press(std::initializer_list<std::uint32_t> held, std::uint32_t code) {
    Typed typed;
    platform::window::Events events({[&](pc::KeyEvent k) { typed.keys.push_back(k); },
                                     [&](HostAction a) { typed.actions.push_back(a); }, nullptr,
                                     nullptr});
    bool left = false, right = false;
    for (std::uint32_t h : held) {
      xkb_state_update_key(state_, h + 8, XKB_KEY_DOWN);
      left |= h == LeftAlt;
      right |= h == RightAlt;
    }
    const platform::window::KeyPress p = platform::window::keyPressOf(state_, code, right && !left);
    events.keyDown(p.key, false);
    if (!p.text.empty()) events.text(p.text.c_str());
    for (std::uint32_t h : held) xkb_state_update_key(state_, h + 8, XKB_KEY_UP);
    typed.closed = events.closed();
    return typed;
  }

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

TEST(WaylandKeys, InputCodesNameThePcKeys) {
  // The input codes of the PC keyboard's main block are its scan codes; the extended keys
  // (E0-prefixed on the PC) send their base scan code.
  for (std::uint32_t code = 1; code <= 88; ++code) {
    if (code == 84 || code == 85) continue;  // no key of the PC keyboard
    const pc::PhysicalKey* key =
        pc::physicalKeyByUsage(platform::window::scancodeOfInputCode(code));
    ASSERT_NE(key, nullptr) << "input code " << code;
    EXPECT_EQ(key->scan, code) << "input code " << code;
  }
  const struct {
    std::uint32_t code;
    std::uint8_t scan;
  } extended[] = {{96, 0x1C},  {97, 0x1D},  {98, 0x35},  {100, 0x38}, {102, 0x47},
                  {103, 0x48}, {104, 0x49}, {105, 0x4B}, {106, 0x4D}, {107, 0x4F},
                  {108, 0x50}, {109, 0x51}, {110, 0x52}, {111, 0x53}};
  for (const auto& e : extended) {
    const pc::PhysicalKey* key =
        pc::physicalKeyByUsage(platform::window::scancodeOfInputCode(e.code));
    ASSERT_NE(key, nullptr) << "input code " << e.code;
    EXPECT_EQ(key->scan, e.scan) << "input code " << e.code;
  }
  EXPECT_EQ(platform::window::scancodeOfInputCode(84), SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(platform::window::scancodeOfInputCode(100000), SDL_SCANCODE_UNKNOWN);
}

TEST(WaylandKeys, PressesOnLayouts) {
  constexpr auto None = HostAction::None, Full = HostAction::ToggleFullscreen,
                 Shot = HostAction::Screenshot, Record = HostAction::ToggleRecording,
                 Up = HostAction::ScaleUp, Down = HostAction::ScaleDown,
                 Reset = HostAction::ScaleReset;
  struct Case {
    const char* name;
    const char* layout;
    std::initializer_list<std::uint32_t> held;
    std::uint32_t code;
    std::vector<pc::KeyEvent> keys;  // for the program
    HostAction action;               // the window's own
    bool closed;
    bool numLock = false;
  } cases[] = {
      {"x", "us", {}, X, {{'x', 0x2D}}, None, false},
      {"Shift+x", "us", {LeftShift}, X, {{'X', 0x2D}}, None, false},
      {"5", "us", {}, Key5, {{'5', 0x06}}, None, false},
      {"Enter", "us", {}, Enter, {{13, 0x1C}}, None, false},
      {"Backspace", "us", {}, Backspace, {{8, 0x0E}}, None, false},
      {"Esc", "us", {}, Esc, {{27, 0x01}}, None, false},
      {"Up", "us", {}, ArrowUp, {{0, 0x48}}, None, false},
      {"F1", "us", {}, F1, {{0, 0x3B}}, None, false},
      {"Ctrl+a", "us", {LeftCtrl}, A, {{1, 0x1E}}, None, false},
      {"Alt+x", "us", {LeftAlt}, X, {{0, 0x2D}}, None, false},
      {"keypad 7, Num Lock off", "us", {}, Kp7, {{0, 0x47}}, None, false},
      {"keypad 7, Num Lock on", "us", {}, Kp7, {{'7', 0x47}}, None, false, true},
      // The window's own keys.
      {"F11", "us", {}, F11, {}, Full, false},
      {"Alt+Enter", "us", {LeftAlt}, Enter, {}, Full, false},
      {"F12", "us", {}, F12, {}, Shot, false},
      {"Shift+F12", "us", {LeftShift}, F12, {}, Record, false},
      {"Ctrl+=", "us", {LeftCtrl}, Equal, {}, Up, false},
      {"Ctrl+keypad plus", "us", {LeftCtrl}, KpPlus, {}, Up, false},
      {"Ctrl+-", "us", {LeftCtrl}, Minus, {}, Down, false},
      {"Ctrl+0", "us", {LeftCtrl}, Key0, {}, Reset, false},
      {"Ctrl+Q", "us", {LeftCtrl}, Q, {}, None, true},
      // Other layouts: by the character the key types there.
      {"German z (at US y)", "de", {}, Y, {{'z', 0x15}}, None, false},
      {"German Ctrl+plus", "de", {LeftCtrl}, RightBrace, {}, Up, false},
      {"German AltGr+q types @", "de", {RightAlt}, Q, {{'@', 0x10}}, None, false},
      {"Russian Ctrl at Q's place", "ru", {LeftCtrl}, Q, {}, None, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keyboard keyboard(c.layout);
    ASSERT_TRUE(keyboard.ready()) << "no keymap for " << c.layout;
    if (c.numLock) keyboard.lockNum();
    const Keyboard::Typed typed = keyboard.press(c.held, c.code);
    EXPECT_EQ(typed.keys, c.keys);
    const std::vector<HostAction> actions =
        c.action == None ? std::vector<HostAction>{} : std::vector<HostAction>{c.action};
    EXPECT_EQ(typed.actions, actions);
    EXPECT_EQ(typed.closed, c.closed);
  }
}

}  // namespace
