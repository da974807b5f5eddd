// What a display shows and what it draws next: each render touches the areas reported as
// changed, the blinking characters when the blink phase changed, the cursor's cells when the
// cursor blinked or moved, and everything after a change of shape or a lost display; and the
// picture it leaves is always the whole screen's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

#include "kit/shown_picture.h"
#include "pc/render.h"
#include "support/screens.h"

namespace {

using pc::Rect;

using testing_support::startScreen;

void graphicsMode(pc::Screen& s) {
  s = startScreen(12);
}

// Blinking characters in row 2 (columns 10 and 12) and row 5 (column 0).
void blinkingCells(pc::Screen& s) {
  for (int cell : {2 * 80 + 10, 2 * 80 + 12, 5 * 80}) {
    s.chars[cell] = 0xDB;
    s.attrs[cell] = 0x8C;
  }
}

struct Touched {
  bool everything;
  std::vector<Rect> rects;
  bool operator==(const Touched&) const = default;
};

Touched touched(const pc::Changes& c) {
  return {c.everything(), {c.rects().begin(), c.rects().end()}};
}

void PrintTo(const Touched& t, std::ostream* os) {
  if (t.everything) *os << "everything";
  for (const Rect& r : t.rects) *os << " {" << r.x << "," << r.y << "," << r.w << "," << r.h << "}";
}

constexpr pc::Phases kShown{true, true}, kBlinkOff{false, true}, kCursorOff{true, false};

TEST(ShownPicture, EachRenderTouchesWhatChangedSinceTheLastOne) {
  struct Case {
    const char* what;
    std::function<void(pc::Screen&)> before;  // the screen as first shown
    // What happens between the first render (in kShown) and the second, in the phases given.
    std::function<void(pc::Screen&, pc::ShownPicture&)> step;
    pc::Phases phases;
    Touched expected;  // picture pixels
  };
  const auto nothing = [](pc::Screen&) {};
  const auto noStep = [](pc::Screen&, pc::ShownPicture&) {};
  const auto withCursor = [](pc::Screen& s) {
    s.cursorShown = true;
    s.cursorRow = 3;
    s.cursorColumn = 7;
  };
  const Case cases[] = {
      {"no change, same phases", blinkingCells, noStep, kShown, {false, {}}},
      {"the blink phase: the blinking runs, one a row",
       blinkingCells,
       noStep,
       kBlinkOff,
       {false, {{80, 32, 24, 16}, {0, 80, 8, 16}}}},
      {"the blink phase without blinking characters", nothing, noStep, kBlinkOff, {false, {}}},
      {"the cursor phase: its cell", withCursor, noStep, kCursorOff, {false, {{48, 32, 8, 16}}}},
      {"the cursor phase with no cursor shown", blinkingCells, noStep, kCursorOff, {false, {}}},
      {"the cursor moved: the cell left and the cell entered",
       withCursor,
       [](pc::Screen& s, pc::ShownPicture&) { s.cursorColumn = 9; },
       kShown,
       {false, {{48, 32, 8, 16}, {64, 32, 8, 16}}}},
      {"a reported cell and the blink phase",
       blinkingCells,
       [](pc::Screen& s, pc::ShownPicture& shown) {
         s.chars[20 * 80 + 40] = 'A';
         shown.add(Rect{40, 20, 1, 1});
       },
       kBlinkOff,
       {false, {{320, 320, 8, 16}, {80, 32, 24, 16}, {0, 80, 8, 16}}}},
      {"a mode change",
       blinkingCells,
       [](pc::Screen& s, pc::ShownPicture& shown) {
         graphicsMode(s);
         shown.addEverything();
       },
       kShown,
       {true, {}}},
      {"a change of shape reported as an area only",
       nothing,
       [](pc::Screen& s, pc::ShownPicture& shown) {
         graphicsMode(s);
         shown.add(Rect{0, 0, 1, 1});
       },
       kShown,
       {true, {}}},
      {"the display lost what it showed",
       nothing,
       [](pc::Screen&, pc::ShownPicture& shown) { shown.lost(); },
       kShown,
       {true, {}}},
      {"a blink phase on a graphics screen",
       graphicsMode,
       [](pc::Screen& s, pc::ShownPicture& shown) {
         s.pixels[5 * 640 + 600] = 12;
         shown.add(Rect{600, 5, 1, 1});
       },
       kBlinkOff,
       {false, {{600, 5, 1, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Screen screen = startScreen();
    c.before(screen);
    pc::ShownPicture shown;
    EXPECT_TRUE(shown.render(screen, kShown).everything()) << "the first render is whole";
    EXPECT_TRUE(shown.valid());
    c.step(screen, shown);
    EXPECT_EQ(touched(shown.render(screen, c.phases)), c.expected);
    pc::Picture whole;
    pc::renderPicture(screen, c.phases.blink, c.phases.cursor, whole);
    EXPECT_EQ(shown.picture().indices, whole.indices) << "the picture is the screen's";
  }
}

TEST(ShownPicture, BlinkRunsFollowTheCharactersWrittenSince) {
  pc::Screen screen = startScreen();
  blinkingCells(screen);
  pc::ShownPicture shown;
  shown.render(screen, kShown);
  EXPECT_EQ(touched(shown.render(screen, kBlinkOff)).rects.size(), 2u);  // the runs are known
  // Row 2's blinking characters are written over and a new one appears in row 9: the next
  // phase redraws the new runs, not the ones the first phase found.
  for (int cell : {2 * 80 + 10, 2 * 80 + 12}) screen.attrs[cell] = 0x0C;
  screen.attrs[9 * 80 + 30] = 0x8C;
  screen.chars[9 * 80 + 30] = 0xDB;
  shown.add(Rect{10, 2, 3, 1});
  shown.add(Rect{30, 9, 1, 1});
  EXPECT_EQ(touched(shown.render(screen, kBlinkOff)),
            (Touched{false, {{80, 32, 24, 16}, {240, 144, 8, 16}}}))
      << "only what was reported, in the phase already shown";
  EXPECT_EQ(touched(shown.render(screen, kShown)),
            (Touched{false, {{0, 80, 8, 16}, {240, 144, 8, 16}}}));
}

// A long run of reported writes, blink and cursor phases and lost displays: after every
// render the picture is the screen's, as rendered whole.
TEST(ShownPicture, ThePictureAlwaysShowsTheWholeScreen) {
  std::mt19937 random(32);
  pc::Screen screen = startScreen();
  pc::ShownPicture shown;
  pc::Picture whole;
  for (int step = 0; step < 400; ++step) {
    const unsigned what = random() % 8;
    if (what < 5) {
      const int x = static_cast<int>(random() % 80), y = static_cast<int>(random() % 25);
      const int w = 1 + static_cast<int>(random() % 6);
      for (int i = x; i < std::min(80, x + w); ++i) {
        screen.chars[y * 80 + i] = static_cast<std::uint8_t>(random());
        screen.attrs[y * 80 + i] = static_cast<std::uint8_t>(random());
      }
      shown.add(Rect{x, y, w, 1});
    } else if (what == 5) {
      screen.cursorShown = !screen.cursorShown;
      screen.cursorRow = 1 + static_cast<int>(random() % 25);
      screen.cursorColumn = 1 + static_cast<int>(random() % 80);
    } else if (what == 6 && step % 50 == 6) {
      shown.lost();
    }
    const pc::Phases phases{random() % 2 == 0, random() % 2 == 0};
    shown.render(screen, phases);
    pc::renderPicture(screen, phases.blink, phases.cursor, whole);
    ASSERT_EQ(shown.picture().indices, whole.indices) << "after step " << step;
  }
}

}  // namespace
