// The window host: PC key events from SDL key presses, where the picture goes and how it is
// scaled, the clock and the blink rhythm, and the host itself on SDL's offscreen video driver
// (no X server needed): key order, waits, the close button, the error report, blinking.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "pc/clock.h"
#include "platform/window/keyboard.h"
#include "platform/window/layout.h"
#include "platform/window/messages.h"
#include "platform/window/scaler.h"
#include "platform/window/window_host.h"
#include "support/simd_levels.h"

namespace {

using pc::KeyEvent;
using platform::window::KeyAction;

// ---- keys ----

struct KeyCase {
  // One key press and what it should become. The scan code is compared for Event and Text results,
  // the character for Event alone, so the zeros in the other rows are mere fillers.
  const char* name;
  // The key's place on the keyboard, while sym is what the user's layout puts there. The two
  // differ in the AZERTY row, which has a at the place of Q.
  SDL_Scancode scancode;
  SDL_Keycode sym;
  Uint16 mod;
  KeyAction::Kind kind;
  std::uint8_t character, scan;
};

class KeyDown : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDown, BecomesThePcKey) {
  const KeyCase& c = GetParam();
  SDL_Keysym key{c.scancode, c.sym, c.mod, 0};
  KeyAction action = platform::window::classifyKeyDown(key);
  EXPECT_EQ(action.kind, c.kind);
  // For a Text result the character is left unchecked, because it comes later with SDL's text
  // event.
  if (c.kind == KeyAction::Event) {
    EXPECT_EQ(action.event.character, c.character);
  }
  if (c.kind == KeyAction::Event || c.kind == KeyAction::Text) {
    EXPECT_EQ(action.event.scan, c.scan);
  }
}

constexpr auto Event = KeyAction::Event, Text = KeyAction::Text, Ignore = KeyAction::Ignore;

// Scan codes follow the place and control characters the layout: Ctrl with a at the place of Q
// gives character 1 (a is the first letter) and scan 0x10. The same key can change kind with its
// modifiers: keypad 8 with Num Lock is Text, while keypad 4 without it is the Left arrow, scan 75.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDown,
    testing::Values(
        // Characters come from text input, with the scan code of the key's place.
        KeyCase{"Letter", SDL_SCANCODE_A, SDLK_a, 0, Text, 0, 0x1E},
        KeyCase{"AzertyLetter", SDL_SCANCODE_Q, SDLK_a, 0, Text, 0, 0x10},
        KeyCase{"ShiftedDigit", SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, Text, 0, 0x02},
        KeyCase{"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, Text, 0, 0x39},
        KeyCase{"KeypadWithNumLock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, Text, 0, 0x48},
        KeyCase{"AltGrTypesText", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, Text, 0, 0x10},
        KeyCase{"IsoKeyBesideEnter", SDL_SCANCODE_NONUSHASH, SDLK_HASH, 0, Text, 0, 0x2B},
        KeyCase{"UnknownKeyMayTypeText", SDL_SCANCODE_INTERNATIONAL1, 0, 0, Text, 0, 0},
        // Keys with a control character of their own.
        KeyCase{"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, Event, 13, 0x1C},
        KeyCase{"KeypadEnter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, Event, 13, 0x1C},
        KeyCase{"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, Event, 27, 0x01},
        KeyCase{"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, Event, 8, 0x0E},
        KeyCase{"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, Event, 9, 0x0F},
        KeyCase{"ShiftTab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, Event, 0, 0x0F},
        KeyCase{"CtrlC", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, Event, 3, 0x2E},
        KeyCase{"CtrlLetterByLayout", SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL, Event, 1, 0x10},
        KeyCase{"CtrlCaret", SDL_SCANCODE_6, SDLK_6, KMOD_LCTRL, Event, 30, 0x07},
        KeyCase{"CtrlKeypad5", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_LCTRL, Event, 0, 0x8F},
        KeyCase{"AltPunctuation", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_LALT, Event, 0,
                0x27},
        KeyCase{"CtrlBreak", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, Event, 0, 0},
        // Keys without a character: code 0 and the scan code.
        KeyCase{"Up", SDL_SCANCODE_UP, SDLK_UP, 0, Event, 0, 72},
        KeyCase{"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, Event, 0, 75},
        KeyCase{"KeypadLeftWithoutNumLock", SDL_SCANCODE_KP_4, SDLK_KP_4, 0, Event, 0, 75},
        KeyCase{"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, Event, 0, 0x47},
        KeyCase{"PageDown", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, Event, 0, 0x51},
        KeyCase{"Insert", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, Event, 0, 0x52},
        KeyCase{"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, Event, 0, 0x53},
        KeyCase{"F1", SDL_SCANCODE_F1, SDLK_F1, 0, Event, 0, 59},
        KeyCase{"F10", SDL_SCANCODE_F10, SDLK_F10, 0, Event, 0, 68},
        KeyCase{"F11", SDL_SCANCODE_F11, SDLK_F11, 0, Event, 0, 133},
        KeyCase{"CtrlF12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LCTRL, Event, 0, 138},
        KeyCase{"ShiftF1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, Event, 0, 0x54},
        KeyCase{"AltLetter", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, Event, 0, 0x2D},
        KeyCase{"AltDigit", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, Event, 0, 0x78},
        KeyCase{"AltQ", SDL_SCANCODE_Q, SDLK_q, KMOD_LALT, Event, 0, 0x10},
        // Keys that type nothing.
        KeyCase{"Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, Ignore, 0, 0},
        KeyCase{"CtrlDigit", SDL_SCANCODE_5, SDLK_5, KMOD_LCTRL, Ignore, 0, 0}),
    [](const testing::TestParamInfo<KeyCase>& param) { return param.param.name; });

TEST(TextInput, BecomesCodePage437) {
  // The broken input is written as two literals because a hex escape takes in every hex digit that
  // follows: the a would otherwise become part of it.
  struct Case {
    const char* utf8;
    std::string cp437;
  } cases[] = {
      {"aZ9~", "aZ9~"},
      {"\xC3\xA9", "\x82"},                  // e acute
      {"\xC3\x9F\xE2\x94\x80", "\xE1\xC4"},  // sharp s, box line
      {"\xC2\xA0", "\xFF"},                  // no-break space
      {"\xE2\x82\xAC", ""},                  // the euro sign is not in code page 437
      {"\xFF"
       "a\x80",
       "a"},  // broken UTF-8 is skipped
  };
  // The result can be shorter than the input, as the two bytes of e acute become one, and is empty
  // when no character has a place in the code page.
  for (const Case& c : cases) EXPECT_EQ(platform::window::utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

// The modifiers SDL reports may be newer than the key press. In the first case SDL has lost Ctrl
// though it was down at the press, so it is put back as the left one. In the second, SDL shows
// Ctrl and Shift that came after the press; both are removed, while Num Lock stays.
TEST(KeyPress, TakesCtrlAndShiftAsTheDisplaySawThem) {
  // SDL's modifiers beside the display's Ctrl and Shift at the press: the display's count,
  // the side SDL knows is kept, and the other modifiers are SDL's.
  struct Case {
    Uint16 sdl;
    bool ctrl, shift;
    Uint16 mod;
  } cases[] = {
      {KMOD_LSHIFT, true, true, KMOD_LCTRL | KMOD_LSHIFT},  // Ctrl let go before SDL got here
      {KMOD_RCTRL | KMOD_LSHIFT | KMOD_NUM, false, false, KMOD_NUM},  // pressed since
      {KMOD_RCTRL | KMOD_LALT, true, false, KMOD_RCTRL | KMOD_LALT},
      {KMOD_RSHIFT | KMOD_CAPS | KMOD_MODE, false, true, KMOD_RSHIFT | KMOD_CAPS | KMOD_MODE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::window::modifiersAtPress(c.sdl, c.ctrl, c.shift), c.mod) << c.sdl;
  }
}

// ---- where the picture goes ----

struct LayoutCase {
  // The picture's size in its own pixels and the window's size go in. Out come the whole factor it
  // is enlarged by first, the place it ends up at, and whether a further stretch is needed to fill
  // that place.
  const char* name;
  int outW, outH, picW, picH;
  bool square;
  int zoom;
  platform::window::Rect dest;
  bool stretch;
};

class PictureLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(PictureLayout, FitsTheWindow) {
  const LayoutCase& c = GetParam();
  auto layout = platform::window::layoutPicture(c.outW, c.outH, c.picW, c.picH, c.square);
  EXPECT_EQ(layout.zoom, c.zoom);
  EXPECT_EQ(layout.dest, c.dest);
  EXPECT_EQ(layout.stretch, c.stretch);
}

// Without square pixels the picture is shown at 4:3. In WideWindow the height of 600 allows a
// width of 800, leaving (1000 - 800) / 2 = 100 at the left. In Mode7Twice, 320x200 times 4 is
// 1280x800, and the rows are then stretched to 960. With square pixels a whole factor is enough,
// as in SquareText, unless the window is smaller than the picture: the factor stays 1 and the
// picture shrinks, 640x400 to 480x300 in a 500x300 window.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PictureLayout,
    testing::Values(
        LayoutCase{"TextAt4To3", 640, 480, 640, 400, false, 1, {0, 0, 640, 480}, true},
        LayoutCase{"Mode7Twice", 1280, 960, 320, 200, false, 4, {0, 0, 1280, 960}, true},
        LayoutCase{"Mode12Twice", 1280, 960, 640, 480, false, 2, {0, 0, 1280, 960}, false},
        LayoutCase{"WideWindow", 1000, 600, 640, 480, false, 1, {100, 0, 800, 600}, true},
        LayoutCase{"TallWindow", 640, 900, 320, 200, false, 2, {0, 210, 640, 480}, true},
        LayoutCase{"SquareText", 1280, 960, 640, 400, true, 2, {0, 80, 1280, 800}, false},
        LayoutCase{"SquareMode7", 1000, 700, 320, 200, true, 3, {20, 50, 960, 600}, false},
        LayoutCase{"SquareTooSmall", 500, 300, 640, 400, true, 1, {10, 0, 480, 300}, true}),
    [](const testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

TEST(WindowScale, ARescaledWindowStaysOnItsDesktop) {
  using platform::window::Rect;
  using platform::window::resizedWindow;
  // Not a place but four margins: left, top, right, bottom.
  const Rect frame{2, 30, 2, 2};           // a title bar above, thin edges
  const Rect usable{0, 32, 1920, 1048};    // a panel at the top
  const Rect second{1920, 0, 1600, 1200};  // a second monitor to the right
  // Window rectangles are the contents without the frame, so the highest allowed y on the first
  // monitor is 32 + 30 = 62, and the lowest bottom edge is 32 + 1048 - 2 = 1078.
  struct Case {
    const char* what;
    Rect window;
    int width, height;
    Rect usable, expected;
  } cases[] = {
      {"grows about its middle", {400, 200, 640, 480}, 1280, 960, usable, {80, 62, 1280, 960}},
      {"kept above the bottom edge", {400, 500, 640, 480}, 1280, 960, usable, {80, 118, 1280, 960}},
      {"kept off the panel", {0, 62, 1280, 960}, 640, 480, usable, {320, 302, 640, 480}},
      {"kept right of the left edge", {-100, 300, 640, 480}, 1280, 960, usable, {2, 62, 1280, 960}},
      {"on the second monitor", {2800, 700, 640, 480}, 1280, 960, second, {2238, 238, 1280, 960}},
      {"larger than the desktop: its corner",
       {0, 62, 640, 480},
       2560,
       1920,
       usable,
       {2, 62, 2560, 1920}},
  };
  for (const Case& c : cases) {
    // The first case by hand: the middle is at 720, 440, so 1280x960 around it would start at 80,
    // -40, and the top is pushed down to 62. When the window is larger than the desktop, the top
    // left corner wins and the rest hangs over.
    EXPECT_EQ(resizedWindow(c.window, c.width, c.height, frame, c.usable), c.expected) << c.what;
  }
}

// A scale too large for the desktop is reported by where it was asked for: the option, or the
// settings file's line.
TEST(WindowScale, TooLargeIsReportedWhereItWasAsked) {
  // The scale asked for comes first and the one used instead second. The two wordings differ as
  // well: an option is quoted as it is typed, and a settings line as it is written in the file.
  EXPECT_EQ(platform::window::scaleDoesNotFit(3, 2, 1920, 1080, ""),
            "--scale 3 does not fit the 1920x1080 desktop; using --scale 2");
  EXPECT_EQ(
      platform::window::scaleDoesNotFit(5, 1, 1280, 800, "/home/u/.config/hunchlot/settings:4"),
      "/home/u/.config/hunchlot/settings:4: scale = 5 does not fit the 1280x800 desktop; "
      "using scale 1");
}

// The unit is 640x480, and the tighter direction decides: 1080 / 480 is 2.25, so 1920x1080 gives 2
// though the width would allow 3. On 1280x800 the height allows just 1.
TEST(WindowScale, LargestThatFitsTheDesktop) {
  EXPECT_EQ(platform::window::fittingScale(1920, 1080), 2);
  EXPECT_EQ(platform::window::fittingScale(3840, 2160), 4);
  EXPECT_EQ(platform::window::fittingScale(1280, 1024), 2);
  EXPECT_EQ(platform::window::fittingScale(1280, 800), 1);
  // Smaller than one unit, yet the answer is 1 and not 0.
  EXPECT_EQ(platform::window::fittingScale(600, 400), 1);
}

// ---- scaling on the processor ----

constexpr std::uint32_t kColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct Scaled {
  std::vector<std::uint32_t> pixels;
  // Output rows as first and end, the end not included. compose() returns one rectangle, so there
  // is one span here, or none when it sent nothing.
  std::vector<std::pair<int, int>> spans;
};

// Runs compose() over a buffer as wide as the layout's destination and returns the pixels with the
// rows it reports. Passing the pixels of an earlier run as start imitates a window that is partly
// redrawn.
Scaled scale(platform::window::Scaler& scaler, const std::vector<std::uint8_t>& picture,
             const platform::window::Layout& layout, const std::vector<char>& changed = {},
             std::vector<std::uint32_t> start = {}) {
  Scaled out;
  // The filler is not one of the palette's colours, so a pixel that was left unwritten stands out.
  out.pixels = start.empty() ? std::vector<std::uint32_t>(layout.dest.w * layout.dest.h, 0xDEAD)
                             : std::move(start);
  // The changed rows as one area across the picture; none marked: the whole picture.
  platform::window::Rect area{0, 0, 1 << 20, 1 << 20};
  // The marks are merged into one range from the first marked row to the last, with unmarked rows
  // between them included. At least one mark is needed when the list is given.
  if (!changed.empty()) {
    auto first = std::find(changed.begin(), changed.end(), 1) - changed.begin();
    // Searching from the back gives the end one past the last mark: with row 17 of 40 marked,
    // first is 17, end is 18 and the height 1.
    auto end = changed.rend() - std::find(changed.rbegin(), changed.rend(), 1);
    area = {0, static_cast<int>(first), 1 << 20, static_cast<int>(end - first)};
  }
  platform::window::Rect sent =
      scaler.compose(picture.data(), kColours, area, out.pixels.data(), layout.dest.w);
  if (sent.h > 0) out.spans.emplace_back(sent.y, sent.y + sent.h);
  return out;
}

TEST(Scaler, WholeFactorGivesEqualBlocks) {
  const int w = 5, h = 3, zoom = 3;
  std::vector<std::uint8_t> picture(w * h);
  // Neighbouring pixels get different colours, so a block that is one pixel off is noticed.
  for (int i = 0; i < w * h; ++i) picture[i] = static_cast<std::uint8_t>(i % 16);
  platform::window::Layout layout{zoom, {0, 0, w * zoom, h * zoom}, false};
  platform::window::Scaler scaler;
  scaler.configure(layout, w, h);
  Scaled out = scale(scaler, picture, layout);
  // With factor 3, output pixel (7, 4) has to show picture pixel (2, 1), by whole division.
  for (int y = 0; y < h * zoom; ++y)
    for (int x = 0; x < w * zoom; ++x)
      ASSERT_EQ(out.pixels[y * w * zoom + x], kColours[picture[(y / zoom) * w + x / zoom]])
          << x << "," << y;
  // Nothing was marked as changed, so all 9 output rows are reported.
  EXPECT_EQ(out.spans, (std::vector<std::pair<int, int>>{{0, h * zoom}}));
}

TEST(Scaler, StretchSmoothsOnlyBetweenNeighbouringRows) {
  // 320x200 at 640x480: doubled sharply, then 400 rows stretched to 480. Each picture row has
  // its own colour; columns must come out sharp and rows mixed only with their neighbour.
  const int w = 320, h = 200;
  std::vector<std::uint8_t> picture(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) picture[y * w + x] = static_cast<std::uint8_t>(y % 16);
  auto layout = platform::window::layoutPicture(640, 480, w, h, false);
  ASSERT_EQ(layout.zoom, 2);
  platform::window::Scaler scaler;
  scaler.configure(layout, w, h);
  Scaled out = scale(scaler, picture, layout);
  // Counts the output rows that show each picture row unmixed.
  std::vector<int> pureRows(h, 0);
  int previousRow = 0;
  for (int y = 0; y < 480; ++y) {
    const std::uint32_t* line = &out.pixels[y * 640];
    // The width is a whole factor, 320 to 640, so each line must be one colour from end to end;
    // the smoothing belongs to the rows alone.
    for (int x = 1; x < 640; ++x) ASSERT_EQ(line[x], line[0]) << "row " << y << " is uneven";
    int match = -1;
    // Colours come back every 16 rows, so the search starts next to the last match and takes the
    // first hit. Starting one row earlier lets a step backwards be found and reported as out of
    // order.
    for (int r = std::max(0, previousRow - 1); r < h && match < 0; ++r)
      if (line[0] == kColours[r % 16]) match = r;
    if (match >= 0) {
      ++pureRows[match];
      EXPECT_GE(match, previousRow) << "rows out of order at " << y;
      previousRow = match;
    } else {
      // A blend of the previous picture row and the next one.
      bool between = false;
      // The ends of the weight range would be one of the two rows unmixed, so only true mixtures
      // are tried.
      for (std::uint32_t weight = 1; weight < 256 && !between; ++weight)
        between = line[0] == platform::window::blend(kColours[previousRow % 16],
                                                     kColours[(previousRow + 1) % 16], weight);
      EXPECT_TRUE(between) << "row " << y << " mixes rows that are not neighbours";
    }
  }
  // 480 output rows for 200 picture rows leave 2.4 for each, enough for at least one that is not
  // blended.
  for (int r = 0; r < h; ++r) EXPECT_GE(pureRows[r], 1) << "picture row " << r << " is lost";
}

TEST(Scaler, UniformPictureStaysUniform) {
  std::vector<std::uint8_t> picture(640 * 400, 9);
  // A 4:3 place in 1000x700 is no whole multiple of 640x400, so pixels do get blended. Mixing a
  // colour with itself has to give exactly that colour, without a rounding error.
  auto layout = platform::window::layoutPicture(1000, 700, 640, 400, false);
  platform::window::Scaler scaler;
  scaler.configure(layout, 640, 400);
  Scaled out = scale(scaler, picture, layout);
  for (std::uint32_t p : out.pixels) ASSERT_EQ(p, kColours[9]);
}

TEST(Scaler, ChangedRowsComposeOnlyTheRowsThatShowThem) {
  const int w = 64, h = 40;
  std::vector<std::uint8_t> picture(w * h, 1);
  auto layout = platform::window::layoutPicture(256, 192, w, h, false);
  platform::window::Scaler scaler;
  // configure() says whether anything changed: true for the first layout, false for the same one
  // again.
  EXPECT_TRUE(scaler.configure(layout, w, h));
  EXPECT_FALSE(scaler.configure(layout, w, h));
  Scaled before = scale(scaler, picture, layout);

  // A whole row changes colour in the picture, but just its mark tells the scaler of it.
  for (int x = 0; x < w; ++x) picture[17 * w + x] = 14;
  std::vector<char> changed(h, 0);
  changed[17] = 1;
  // Starts from the earlier output, so the rows that are not composed again must already be right.
  Scaled partial = scale(scaler, picture, layout, changed, before.pixels);
  // A new scaler has nothing kept from the earlier runs, which makes its full picture an
  // independent reference.
  platform::window::Scaler fresh;
  fresh.configure(layout, w, h);
  Scaled full = scale(fresh, picture, layout);
  EXPECT_EQ(partial.pixels, full.pixels);
  ASSERT_EQ(partial.spans.size(), 1u);
  auto [first, end] = partial.spans[0];
  // Picture row 17 of 40 covers output rows 17 * 4.8 .. 18 * 4.8, plus a blended row each side.
  EXPECT_GE(first, 80);
  // 18 * 4.8 is 86.4, so row 86 is the last to show the picture row; with a blended row after it,
  // the end is 88.
  EXPECT_LE(end, 88);
  for (int y = 0; y < layout.dest.h; ++y) {
    // Compares whole rows of the two full pictures, four bytes a pixel, to find which rows had to
    // be sent.
    bool differs = std::memcmp(&before.pixels[y * layout.dest.w], &full.pixels[y * layout.dest.w],
                               layout.dest.w * 4) != 0;
    if (differs) {
      EXPECT_TRUE(y >= first && y < end) << "row " << y << " changed but not sent";
    }
  }
}

TEST(Scaler, EveryPathMatchesThePlainTaps) {
  // Each output pixel is the blend of the colours its column and row taps name, whichever way
  // compose gets there (each vector level, the index blend, their tails). Widths around the
  // vector sizes, areas starting and ending inside a vector, index bytes with the high bits set,
  // and colours with and without a top byte they all share.
  testing_support::atEverySimdLevel([&] {
    struct Case {
      int pictureW, pictureH, outW, outH;
    };
    // Widths of 33, 77 and 95 are no multiple of a usual vector length, so the code that handles
    // the remaining pixels runs as well.
    const Case cases[] = {{640, 400, 640, 480}, {320, 200, 640, 480},  {77, 50, 77, 60},
                          {95, 40, 190, 96},    {640, 400, 1000, 700}, {33, 20, 33, 23},
                          {64, 25, 64, 30},     {640, 480, 640, 480}};
    const platform::window::Rect areas[] = {
        {0, 0, 1 << 20, 1 << 20}, {3, 5, 40, 9}, {31, 1, 33, 2}, {0, 7, 8, 1}};
    // The two palettes differ in the top byte: 0xFF for all colours in the first, and c * 17 in
    // the second, from 0 up to 255 for colour 15.
    std::uint32_t shared[16], mixed[16];
    for (int c = 0; c < 16; ++c) {
      shared[c] = 0xFF000000u | kColours[c];
      mixed[c] = kColours[c] | static_cast<std::uint32_t>(c * 17) << 24;
    }
    std::uint32_t seed = 1;
    // A linear congruential generator with a fixed seed gives the same pictures on every run. The
    // upper bits are used because the low bits of such a generator repeat quickly.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (const Case& c : cases) {
      for (const std::uint32_t* colours : {shared, mixed}) {
        std::vector<std::uint8_t> picture(c.pictureW * c.pictureH);
        for (auto& p : picture) p = static_cast<std::uint8_t>(next());
        auto layout =
            platform::window::layoutPicture(c.outW, c.outH, c.pictureW, c.pictureH, false);
        // The taps say for each output column or row which two picture positions it mixes and with
        // what weight.
        const auto columns = platform::window::axisTaps(layout.dest.w, c.pictureW, layout.zoom);
        const auto rows = platform::window::axisTaps(layout.dest.h, c.pictureH, layout.zoom);
        // The plain reference: it blends across the columns within each of the two rows, then
        // blends the two results. Swapping the steps could round differently, and the comparison
        // below is exact.
        auto pixel = [&](int x, int y) {
          const auto& tx = columns[x];
          const auto& ty = rows[y];
          // Picture bytes are random over all 8 bits, while the low 4 alone name a colour.
          auto at = [&](int px, int py) { return colours[picture[py * c.pictureW + px] & 15]; };
          return platform::window::blend(
              platform::window::blend(at(tx.first, ty.first), at(tx.second, ty.first), tx.weight),
              platform::window::blend(at(tx.first, ty.second), at(tx.second, ty.second), tx.weight),
              ty.weight);
        };
        for (const auto& area : areas) {
          // A new scaler for each area, so nothing composed for an earlier area can hide a
          // mistake.
          platform::window::Scaler scaler;
          scaler.configure(layout, c.pictureW, c.pictureH);
          std::vector<std::uint32_t> out(layout.dest.w * layout.dest.h, 0xDEAD);
          const auto sent =
              scaler.compose(picture.data(), colours, area, out.data(), layout.dest.w);
          for (int y = 0; y < layout.dest.h; ++y) {
            for (int x = 0; x < layout.dest.w; ++x) {
              const bool inside =
                  x >= sent.x && x < sent.x + sent.w && y >= sent.y && y < sent.y + sent.h;
              // Outside the reported rectangle the filler must still be there: compose() may write
              // no pixel that it does not report.
              const std::uint32_t want = inside ? pixel(x, y) : 0xDEAD;
              ASSERT_EQ(out[y * layout.dest.w + x], want)
                  << c.pictureW << "x" << c.pictureH << " in " << c.outW << "x" << c.outH
                  << ", area at " << area.x << "," << area.y << ": pixel " << x << "," << y;
            }
          }
        }
      }
    }
  });
}

// ---- clock and blink ----

TEST(Clock, TicksSinceMidnightWrapAtMidnight) {
  using pc::ticksAt;
  // The first argument is the time of day at the start in seconds, the second the seconds gone by
  // since.
  EXPECT_EQ(ticksAt(43200, 0), pc::kNoonTicks);
  EXPECT_EQ(ticksAt(86399.9, 0), 1573038u);
  EXPECT_EQ(ticksAt(86399.9, 0.15), 0u);  // 0.05 s after midnight
  // 0.1 s after midnight: at about 18.2 ticks a second that is 1.8 ticks, counted as 1.
  EXPECT_EQ(ticksAt(86399.9, 0.2), 1u);
  // Two whole days and a second later, the days drop out and 100 s becomes 101 s.
  EXPECT_EQ(ticksAt(100, 2 * 86400.0 + 1), ticksAt(101, 0));
  // The day's last, short tick ends at midnight, not one tick length later.
  EXPECT_NEAR(pc::secondsToNextTick(86399.999, 0), 0.001, 1e-6);
  EXPECT_NEAR(pc::secondsToNextTick(0, 0), pc::kSecondsPerTick, 1e-9);
}

TEST(Blink, CharactersAtTheVgaRateCursorTwiceAsFast) {
  using pc::blinkVisible;
  using pc::cursorVisible;
  // Turns a count of frames at 70 Hz into seconds. The checks use half frames to stay clear of the
  // moments of change.
  auto frames = [](double n) { return n / 70.0; };
  // Characters show for 16 frames and hide for the next 16, so frame 32.5 is visible again. The
  // cursor changes every 8 frames.
  EXPECT_TRUE(blinkVisible(frames(0.5)));
  EXPECT_TRUE(blinkVisible(frames(15.5)));
  EXPECT_FALSE(blinkVisible(frames(16.5)));
  EXPECT_FALSE(blinkVisible(frames(31.5)));
  EXPECT_TRUE(blinkVisible(frames(32.5)));
  EXPECT_TRUE(cursorVisible(frames(7.5)));
  EXPECT_FALSE(cursorVisible(frames(8.5)));
  EXPECT_TRUE(cursorVisible(frames(16.5)));
  // From frame 20 the current 16-frame phase runs to frame 32, 12 frames on.
  EXPECT_NEAR(pc::secondsToPhaseChange(frames(20), 16), frames(12), 1e-9);
}

// ---- the host on the offscreen driver ----

class OffscreenHost : public testing::Test {
 protected:
  // The SDL variables must be set before the host is made, since SDL reads them when its video and
  // audio start.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);  // the window's own pixels, read back below
    std::string error;
    host = platform::makeWindowHost({1, false, false}, "test", error);
    ASSERT_TRUE(host) << error;
    screen.chars.assign(80 * 25, ' ');
    screen.attrs.assign(80 * 25, 7);
    // Each attribute colour points to the DAC entry of the same number, so setting entries 7 and
    // 15 is enough for grey and white.
    for (int i = 0; i < 16; ++i) screen.palette[i] = static_cast<std::uint8_t>(i);
    screen.dac[7] = {42, 42, 42};
    // DAC values have 6 bits, so 63 is full brightness and reads back as 0xFF.
    screen.dac[15] = {63, 63, 63};
  }

  // Static, like the helpers built on it, so that the tests' typist threads can call it without
  // the fixture. SDL_PushEvent may be called from any thread.
  static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  // Sends the press alone, with no release. A key that types a character needs a text() after it,
  // as SDL sends the two separately.
  static void keyDown(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym = {scancode, sym, mod, 0};
    push(e);
  }
  static void text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event was zeroed, and copying at most one byte less than the field holds keeps a NUL at
    // the end.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    push(e);
  }
  static void quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
  }
  // The window's pixel at a picture position of the text screen (640x400 shown at 640x480).
  static std::uint32_t shown(int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(1));
    // The pixel returned below has its top byte cleared, so this value cannot be taken for a
    // colour.
    if (!surface) return 0xDEADBEEF;
    // The middle of the picture row after the stretch from 400 to 480: y = 8 gives (3840 + 240) /
    // 400 = row 10, and y = 14 gives row 17. The middle keeps clear of rows blended with a
    // neighbour.
    int row = (y * 480 + 240) / 400;
    // The pitch is in bytes and a pixel has four, hence the division.
    return static_cast<const std::uint32_t*>(surface->pixels)[row * surface->pitch / 4 + x] &
           0xFFFFFF;
  }

  std::unique_ptr<pc::Host> host;
  pc::Screen screen;
};

// Each typed character comes from two SDL events, the scan code from the press and the character
// from the text, and must arrive as one key.
TEST_F(OffscreenHost, KeysArriveOldestFirstWithCharacterAndScanCode) {
  keyDown(SDL_SCANCODE_Q, SDLK_a);  // the A of an AZERTY keyboard
  text("a");
  keyDown(SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT);
  text("\xC3\xA9");  // é, typed on the key of 2
  // The window's own keys, and the text some of them type, never reach the program.
  keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  // Pressed twice, like Alt+Enter around it, so that whatever the first press switches, the second
  // switches back.
  keyDown(SDL_SCANCODE_F11, SDLK_F11);
  keyDown(SDL_SCANCODE_F11, SDLK_F11);
  keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  keyDown(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LCTRL);
  keyDown(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_RCTRL);
  text("+");
  keyDown(SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LCTRL);
  keyDown(SDL_SCANCODE_0, SDLK_0, KMOD_LCTRL);
  // Marked as a repeat. Taken as a new press, it would end the run instead of letting the keys
  // after it through.
  keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL, true);  // a held Ctrl+Q does not quit again
  keyDown(SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
  text("x");  // text that Alt+X would type is not a second key
  keyDown(SDL_SCANCODE_UP, SDLK_UP);
  keyDown(SDL_SCANCODE_UP, SDLK_UP, 0, true);  // auto-repeat
  keyDown(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);
  keyDown(SDL_SCANCODE_RETURN, SDLK_RETURN);
  std::vector<std::pair<int, int>> got;
  while (auto key = host->nextKey()) got.emplace_back(key->character, key->scan);
  // Seven keys remain. The auto-repeated Up counts like a press of its own, so it appears twice.
  std::vector<std::pair<int, int>> want = {{'a', 0x10}, {0x82, 0x03}, {0, 0x2D}, {0, 72},
                                           {0, 72},     {3, 0x2E},    {13, 0x1C}};
  EXPECT_EQ(got, want);
}

TEST_F(OffscreenHost, WaitsEndAtTheNextTick) {
  host->update(screen);
  // No key is sent, so the wait for a key must end at the tick as well.
  for (auto what : {pc::WaitFor::Tick, pc::WaitFor::Key}) {
    std::uint32_t before = host->ticks();
    auto start = std::chrono::steady_clock::now();
    host->wait(what, screen);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::uint32_t after = host->ticks();
    EXPECT_NE(after, before);
    // A tick lasts about 55 ms; the wide limit leaves room for a busy machine.
    EXPECT_LT(seconds, 0.5) << "the wait did not end at the next tick";
  }
}

TEST_F(OffscreenHost, TickWaitEndsAtOnceWhenTheClockMovedSinceTheReading) {
  // Read the clock just after a tick begins, then let that tick end before the wait: the
  // program has not seen the new count yet, so the wait must not hold out for another tick.
  const std::uint32_t first = host->ticks();
  // Spins until the count changes, which puts the next reading at the very start of a tick.
  while (host->ticks() == first) {
  }
  const std::uint32_t seen = host->ticks();
  // Longer than a tick of about 55 ms, so the count has moved on from the reading in seen.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  auto start = std::chrono::steady_clock::now();
  host->wait(pc::WaitFor::Tick, screen);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The next tick is still some 50 ms away at this point, so a wait that held out for it would
  // take longer than 30 ms.
  EXPECT_LT(seconds, 0.03) << "the wait skipped a tick";
  EXPECT_NE(host->ticks(), seen);
}

TEST_F(OffscreenHost, WaitForKeyEndsWhenAKeyArrives) {
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    keyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  });
  std::optional<KeyEvent> key;
  // A wait for a key also ends at each tick, so it is repeated: 40 ticks give the typist about two
  // seconds.
  for (int i = 0; i < 40 && !key; ++i) {
    host->wait(pc::WaitFor::Key, screen);
    key = host->nextKey();
  }
  // Joined before the assertion, because a failed ASSERT leaves the function and destroying a
  // thread that is not joined ends the program.
  typist.join();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->character, 27);
}

TEST_F(OffscreenHost, ClockFollowsTheTimeOfDay) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  double expected = seconds * pc::kTicksPerSecond;
  double ticks = host->ticks();
  // The time was read just before midnight and the ticks just after, say 1573000 against 5. Adding
  // a day's ticks makes the two comparable.
  if (expected - ticks > 1e6)
    ticks += pc::kTicksPerDay;  // midnight passed between the two readings
  // The time of day has whole seconds, so up to 18 ticks may be missing from it. The tolerance of
  // 40 is a little over two seconds.
  EXPECT_NEAR(ticks, expected, 40);
}

TEST_F(OffscreenHost, CloseButtonStopsTheRunAndEndsWithStatusZero) {
  quit();
  try {
    host->wait(pc::WaitFor::Key, screen);
    // Reached if the wait returns normally; the close has to come out of it as an exception.
    FAIL() << "the wait went on after the close";
  } catch (const pc::Stop& stop) {
    EXPECT_EQ(stop.reason, pc::StopReason::Closed);
    // finish() is given the stop it was ended by, and a close by the user counts as a success.
    EXPECT_EQ(host->finish(screen, {}, &stop), 0);
  }
}

TEST_F(OffscreenHost, CtrlQStopsTheRunAsTheCloseButtonDoes) {
  // A key the program has not read yet is waiting ahead of Ctrl+Q. The wait must stop the run even
  // so, and not return for the pending key.
  keyDown(SDL_SCANCODE_A, SDLK_a);
  text("a");
  keyDown(SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL);
  try {
    host->wait(pc::WaitFor::Key, screen);
    FAIL() << "the wait went on after Ctrl+Q";
  } catch (const pc::Stop& stop) {
    EXPECT_EQ(stop.reason, pc::StopReason::Closed);
    EXPECT_EQ(host->finish(screen, {}, &stop), 0);
  }
}

TEST_F(OffscreenHost, ToneDoesNotHoldUpTheProgram) {
  auto start = std::chrono::steady_clock::now();
  host->startTone(pc::toneFrequency(1492), 0.247);
  // Well below the tone's 247 ms, so the call cannot have waited for its end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // finish() lets it play to its end.
  EXPECT_EQ(host->finish(screen, {}, nullptr), 0);
  // A little less than the tone's length, to allow for rounding in the audio playback.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(240));
}

TEST_F(OffscreenHost, ErrorReportStaysUntilAKey) {
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE);
    text(" ");
  });
  // Already in the queue when finish() is called, so the report has to discard it rather than take
  // it as the key that ends it.
  keyDown(SDL_SCANCODE_A, SDLK_a);  // typed before the error: does not end the report
  text("a");
  auto start = std::chrono::steady_clock::now();
  pc::Outcome outcome{6, "Error 6 at pgm-ctr: 12"};
  EXPECT_EQ(host->finish(screen, outcome, nullptr), 1);
  typist.join();
  // The typist's key comes after 300 ms. Had the earlier key ended the report, hardly any time
  // would have passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(OffscreenHost, BlinkingCharactersBlinkWithoutARedraw) {
  // A blinking full block in white, a steady one beside it.
  screen.chars[0] = screen.chars[1] = 0xDB;
  // Bit 7 of the attribute makes the character blink; the rest is white on black, as in the steady
  // cell's 0x0F.
  screen.attrs[0] = 0x8F;
  screen.attrs[1] = 0x0F;
  ++screen.version;
  // The one update in this test: the changes seen below come from the waits alone.
  host->update(screen);
  bool lit = false, dark = false;
  // A full blink takes 32 frames at 70 Hz, about 0.46 s, so two seconds hold four of them.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!(lit && dark) && std::chrono::steady_clock::now() < until) {
    host->wait(pc::WaitFor::Tick, screen);
    // Cells are 8 pixels wide, so x = 12 is the middle of the second cell and x = 4, read below,
    // that of the first.
    ASSERT_EQ(shown(12, 8), 0xFFFFFFu) << "the steady character blinks";
    (shown(4, 8) == 0xFFFFFF ? lit : dark) = true;
  }
  EXPECT_TRUE(lit);
  EXPECT_TRUE(dark);
}

TEST_F(OffscreenHost, CursorShowsOnlyDuringLineInputAndBlinks) {
  // Rows and columns count from 1 here: the pixel read below lies in the top left cell.
  screen.cursorRow = screen.cursorColumn = 1;
  // Watches the cursor's place for a time and returns whether it was seen lit and whether it was
  // seen dark.
  auto cursorSeen = [&](double seconds) {
    bool on = false, off = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      host->wait(pc::WaitFor::Tick, screen);
      // The underline sits in the cell's lowest rows.
      (shown(3, 14) != 0 ? on : off) = true;
    }
    return std::make_pair(on, off);
  };
  host->update(screen);
  // No cursor is asked for, so the place stays dark for longer than a whole cursor blink of 16
  // frames, about 0.23 s.
  EXPECT_EQ(cursorSeen(0.4), std::make_pair(false, true));
  screen.cursorShown = true;
  ++screen.version;
  // There is no update() after the change: the waits are given the screen and must show the cursor
  // themselves. 0.6 s covers more than two blinks.
  EXPECT_EQ(cursorSeen(0.6), std::make_pair(true, true));
}

}  // namespace

namespace {

// The paths said on standard error come from outside (the command line, the environment's
// pictures folder): their control bytes are escaped, never written to the terminal raw.
TEST(WindowMessages, PathsAreSaidEscaped) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("window-messages-" + std::to_string(getpid()));
  // The folder's name holds an escape sequence that would set a terminal's title, and a newline
  // that would break the message in two. Linux file names may hold both.
  const std::string pictures = (dir / "pictures\x1b]0;owned\a\nthere").string();
  std::filesystem::create_directories(pictures);
  const char* saved = std::getenv("XDG_PICTURES_DIR");
  // Copied, because setting the variable below may invalidate the pointer from getenv. After that,
  // saved serves just to tell whether the variable was set.
  const std::string savedPictures = saved ? saved : "";
  setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  platform::WindowOptions options;
  options.scale = 1;
  options.recordPath = (dir / "r\x1b]0;owned\a.gif").string();
  pc::Screen screen;
  screen.chars.assign(80 * 25, ' ');
  screen.attrs.assign(80 * 25, 7);
  // Capturing starts before the host is made so as not to miss a message written while it is being
  // made, such as the one that recording begins.
  testing::internal::CaptureStderr();
  std::string error;
  // The host lives no longer than this block, so anything it writes on its way out is still
  // captured.
  if (auto host = platform::makeWindowHost(options, "test", error)) {
    host->update(screen);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym = {SDL_SCANCODE_F12, SDLK_F12, 0, 0};
    SDL_PushEvent(&e);
    // Drains the queue, which is also what makes the host handle F12 and take the screenshot.
    while (host->nextKey()) {
    }
    host->finish(screen, pc::Outcome{}, nullptr);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  // The environment and the folder are put back before the first assertion, so a failure does not
  // leave them behind for other tests.
  if (saved) {
    setenv("XDG_PICTURES_DIR", savedPictures.c_str(), 1);
  } else {
    unsetenv("XDG_PICTURES_DIR");
  }
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(error.empty()) << error;
  for (const char* line : {"recording to ", "screenshot saved as ", "recording saved as "})
    EXPECT_NE(said.find(line), std::string::npos) << line << " in " << said;
  // Neither the escape nor the bell byte may appear anywhere in the output.
  EXPECT_EQ(said.find_first_of("\x1b\a"), std::string::npos) << said;
  // The escape byte is written as \e, the bell as \x07 and the newline as \n, each as visible
  // characters. The slash after the name shows that the screenshot went into this folder.
  EXPECT_NE(said.find("pictures\\e]0;owned\\x07\\nthere/"), std::string::npos) << said;
  EXPECT_NE(said.find("r\\e]0;owned\\x07.gif"), std::string::npos) << said;
  // One line end for each of the three messages; a raw newline from the folder's name would make
  // it more.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
}

}  // namespace
