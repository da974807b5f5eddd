// The keys the window keeps: which presses are the window's and which the program's, on other
// keyboard layouts and with other modifiers held, and the scale steps they lead to.
#include <gtest/gtest.h>

#include "platform/window/host_keys.h"

namespace {

using platform::window::HostAction;
using platform::window::hostAction;
using platform::window::scaleAfter;

TEST(HostKeys, KeyPresses) {
  constexpr auto None = HostAction::None, Held = HostAction::Held,
                 Full = HostAction::ToggleFullscreen, Shot = HostAction::Screenshot,
                 Record = HostAction::ToggleRecording, Up = HostAction::ScaleUp,
                 Down = HostAction::ScaleDown, Reset = HostAction::ScaleReset,
                 Quit = HostAction::Quit;
  constexpr Uint16 Ctrl = KMOD_LCTRL, Shift = KMOD_LSHIFT, Alt = KMOD_LALT;
  struct Case {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    bool repeat;
    HostAction action;
  } cases[] = {
      // Full screen.
      {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, Alt, false, Full},
      {"Alt+keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT, false, Full},
      {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, false, Full},
      {"F11 with Num Lock on", SDL_SCANCODE_F11, SDLK_F11, KMOD_NUM | KMOD_CAPS, false, Full},
      {"Shift+F11", SDL_SCANCODE_F11, SDLK_F11, Shift, false, None},
      {"Ctrl+F11", SDL_SCANCODE_F11, SDLK_F11, Ctrl, false, None},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, false, None},
      // Pictures.
      {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, false, Shot},
      {"Shift+F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_RSHIFT, false, Record},
      {"Ctrl+F12", SDL_SCANCODE_F12, SDLK_F12, Ctrl, false, None},
      {"Alt+F12", SDL_SCANCODE_F12, SDLK_F12, Alt, false, None},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, false, None},
      // Scale, US layout: plus is the shifted '=' key.
      {"Ctrl+=", SDL_SCANCODE_EQUALS, SDLK_EQUALS, Ctrl, false, Up},
      {"Ctrl+Shift+= (plus)", SDL_SCANCODE_EQUALS, SDLK_EQUALS, Ctrl | Shift, false, Up},
      {"Ctrl+-", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_RCTRL, false, Down},
      {"Ctrl+0", SDL_SCANCODE_0, SDLK_0, Ctrl, false, Reset},
      {"Ctrl+keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, Ctrl, false, Up},
      {"Ctrl+keypad minus", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, Ctrl, false, Down},
      {"Ctrl+keypad 0 (Num Lock off)", SDL_SCANCODE_KP_0, SDLK_INSERT, Ctrl, false, Reset},
      // German layout: plus has a key of its own where the US ']' is; '=' is Shift+0.
      {"German Ctrl+plus", SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, Ctrl, false, Up},
      {"German Ctrl+minus", SDL_SCANCODE_SLASH, SDLK_MINUS, Ctrl, false, Down},
      {"German Ctrl+ss (US minus place)", SDL_SCANCODE_MINUS, 0xDF, Ctrl, false, None},
      // The same keys without Ctrl, or with Alt, AltGr or the logo key, are the program's.
      {"=", SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, false, None},
      {"-", SDL_SCANCODE_MINUS, SDLK_MINUS, 0, false, None},
      {"0", SDL_SCANCODE_0, SDLK_0, 0, false, None},
      {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, false, None},
      {"Ctrl+Alt+0", SDL_SCANCODE_0, SDLK_0, Ctrl | Alt, false, None},
      {"AltGr+0", SDL_SCANCODE_0, SDLK_0, KMOD_RALT | Ctrl, false, None},
      {"Ctrl+Super+plus", SDL_SCANCODE_EQUALS, SDLK_EQUALS, Ctrl | KMOD_LGUI, false, None},
      {"Ctrl+Mode+0", SDL_SCANCODE_0, SDLK_0, Ctrl | KMOD_MODE, false, None},
      {"Ctrl+1", SDL_SCANCODE_1, SDLK_1, Ctrl, false, None},
      // Quit.
      {"Ctrl+Q", SDL_SCANCODE_Q, SDLK_q, Ctrl, false, Quit},
      {"Ctrl+Shift+Q", SDL_SCANCODE_Q, SDLK_q, KMOD_RCTRL | Shift, false, Quit},
      {"AZERTY Ctrl+Q (US A place)", SDL_SCANCODE_A, SDLK_q, Ctrl, false, Quit},
      {"AZERTY Ctrl+A (US Q place)", SDL_SCANCODE_Q, SDLK_a, Ctrl, false, None},
      {"Russian Ctrl+Q place", SDL_SCANCODE_Q, 0x439, Ctrl, false, Quit},
      {"Q", SDL_SCANCODE_Q, SDLK_q, 0, false, None},
      {"Shift+Q", SDL_SCANCODE_Q, SDLK_q, Shift, false, None},
      {"Alt+Q", SDL_SCANCODE_Q, SDLK_q, Alt, false, None},
      {"Ctrl+W", SDL_SCANCODE_W, SDLK_w, Ctrl, false, None},
      // A held host key repeats nothing and still does not reach the program.
      {"Alt+Enter held", SDL_SCANCODE_RETURN, SDLK_RETURN, Alt, true, Held},
      {"F12 held", SDL_SCANCODE_F12, SDLK_F12, 0, true, Held},
      {"Ctrl+plus held", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, Ctrl, true, Held},
      {"Ctrl+Q held", SDL_SCANCODE_Q, SDLK_q, Ctrl, true, Held},
      {"a letter held", SDL_SCANCODE_A, SDLK_a, 0, true, None},
  };
  for (const Case& c : cases) {
    const SDL_Keysym key{c.scancode, c.sym, c.mod, 0};
    EXPECT_EQ(hostAction(key, c.repeat), c.action) << c.name;
  }
}

TEST(HostKeys, AHeldHostKeyStaysTheWindowsWhenItsModifierIsLetGo) {
  // Ctrl+plus as an input tool types it (Ctrl and Shift up before '='), held past the repeat
  // delay: the X server repeats a plain '='. Up again, '=' is the program's.
  constexpr Uint16 Ctrl = KMOD_LCTRL, Shift = KMOD_LSHIFT;
  struct Step {
    bool down;  // else up
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    bool repeat;
    HostAction action;  // of a key-down
  } steps[] = {
      {true, SDL_SCANCODE_EQUALS, SDLK_EQUALS, Ctrl | Shift, false, HostAction::ScaleUp},
      {true, SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, true, HostAction::Held},
      {true, SDL_SCANCODE_A, SDLK_a, 0, false, HostAction::None},
      {true, SDL_SCANCODE_A, SDLK_a, 0, true, HostAction::None},
      {true, SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, true, HostAction::Held},
      {false, SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, false, HostAction::None},
      {true, SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, false, HostAction::None},
      {true, SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, true, HostAction::None},
      // Pressed anew with Ctrl (its key-up lost to a focus change): the window's again.
      {true, SDL_SCANCODE_EQUALS, SDLK_EQUALS, Ctrl, false, HostAction::ScaleUp},
      {true, SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, true, HostAction::Held},
      // A scan code past SDL's table is only ever the program's.
      {true, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 3), SDLK_a, 0, true, HostAction::None},
  };
  platform::window::HostKeyPresses presses;
  int n = 0;
  for (const Step& step : steps) {
    ++n;
    const SDL_Keysym key{step.scancode, step.sym, step.mod, 0};
    if (!step.down) {
      presses.up(step.scancode);
      continue;
    }
    EXPECT_EQ(presses.down(key, step.repeat), step.action) << "step " << n;
  }
}

TEST(HostKeys, ScaleSteps) {
  struct Case {
    HostAction action;
    int current, start, largest, after;
  } cases[] = {
      {HostAction::ScaleUp, 2, 2, 3, 3},
      {HostAction::ScaleUp, 3, 2, 3, 3},  // the desktop's limit
      {HostAction::ScaleDown, 2, 2, 3, 1},
      {HostAction::ScaleDown, 1, 2, 3, 1},  // never below 1
      {HostAction::ScaleReset, 1, 2, 3, 2},
      {HostAction::ScaleReset, 3, 5, 3, 3},  // the start scale no longer fits (another monitor)
      {HostAction::ScaleUp, 4, 4, 2, 2},     // a window larger than the desktop now is
      {HostAction::ScaleUp, 1, 1, 0, 1},     // a desktop too small for 640x480
      {HostAction::Screenshot, 2, 1, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaleAfter(c.action, c.current, c.start, c.largest), c.after)
        << static_cast<int>(c.action) << " " << c.current << " " << c.start << " " << c.largest;
  }
}

}  // namespace
