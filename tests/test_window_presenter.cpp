// What the window redraws: only what the services report as changed, the cursor cell when the
// cursor blinks, the blinking characters when they blink; and always from the presenter's own
// copy of the screen.
#include <gtest/gtest.h>

#include <vector>

#include "pc/clock.h"
#include "pc/render.h"
#include "platform/window/presenter.h"
#include "support/screens.h"

namespace {

using pc::Rect;

// A presenter that paints nowhere and records what it was asked to paint.
class Recorder final : public platform::window::Presenter {
 public:
  Recorder() : Presenter(nullptr, false) {}
  struct Paint {
    bool everything;
    std::vector<Rect> rects;
    pc::Picture picture;
  };
  std::vector<Paint> paints;
  bool busy = false;  // the display holds every buffer: nothing is drawn

 private:
  bool paint(const pc::Picture& picture, const pc::Changes& changed) override {
    if (busy) return false;
    paints.push_back(
        {changed.everything(), {changed.rects().begin(), changed.rects().end()}, picture});
    return true;
  }
};

using testing_support::startScreen;

// Seconds after the start in the given phases of the cursor (8 frames) and blink (16 frames).
constexpr double kCursorOnBlinkOn = 1 / 70.0, kCursorOffBlinkOn = 9 / 70.0,
                 kCursorOnBlinkOff = 17 / 70.0;

// Presents what the screen reports as changed, as it looks at `at`, and returns what was
// painted.
Recorder::Paint presentAt(Recorder& r, pc::Screen& screen, double at) {
  r.present(screen, screen.changes, pc::phasesAt(at));
  screen.changes.clear();
  return r.paints.back();
}

TEST(Presenter, RedrawsOnlyWhatChanged) {
  struct Case {
    const char* what;
    int mode;
    Rect change;   // as the services report it
    Rect painted;  // picture pixels
  };
  const Case cases[] = {
      {"one text cell", 0, {5, 2, 1, 1}, {40, 32, 8, 16}},
      {"a run of text cells", 0, {0, 24, 10, 1}, {0, 384, 80, 16}},
      {"a pixel of 640x480", 12, {639, 479, 1, 1}, {639, 479, 1, 1}},
      {"a box of 320x200", 7, {10, 20, 30, 40}, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Screen screen = startScreen(c.mode);
    Recorder r;
    EXPECT_TRUE(presentAt(r, screen, kCursorOnBlinkOn).everything);
    screen.changes.add(c.change);
    Recorder::Paint p = presentAt(r, screen, kCursorOnBlinkOn);
    EXPECT_FALSE(p.everything);
    EXPECT_EQ(p.rects, std::vector<Rect>{c.painted});
  }
}

TEST(Presenter, APaintTheDisplayRefusedIsDoneInFullNextTime) {
  pc::Screen screen = startScreen();
  Recorder r;
  presentAt(r, screen, kCursorOnBlinkOn);
  const std::size_t painted = r.paints.size();
  r.busy = true;
  screen.changes.add({5, 2, 1, 1});
  r.present(screen, screen.changes, pc::phasesAt(kCursorOnBlinkOn));
  screen.changes.clear();
  EXPECT_EQ(r.paints.size(), painted) << "the display took nothing";
  r.busy = false;
  r.present(screen, screen.changes, pc::phasesAt(kCursorOnBlinkOn));
  ASSERT_EQ(r.paints.size(), painted + 1);
  EXPECT_TRUE(r.paints.back().everything) << "what the display refused is drawn in full";
}

TEST(Presenter, CursorBlinkRedrawsTheCursorCellOnly) {
  pc::Screen screen = startScreen();
  screen.cursorShown = true;
  screen.cursorRow = 3;
  screen.cursorColumn = 7;
  Recorder r;
  presentAt(r, screen, kCursorOnBlinkOn);
  const std::vector<Rect> cell = {{6 * 8, 2 * 16, 8, 16}};
  Recorder::Paint off = presentAt(r, screen, kCursorOffBlinkOn);
  EXPECT_EQ(off.rects, cell);
  EXPECT_FALSE(off.everything);
  EXPECT_EQ(off.picture.indices[(2 * 16 + 15) * 640 + 6 * 8], 0) << "the cursor is still drawn";
  Recorder::Paint on = presentAt(r, screen, kCursorOnBlinkOn + 2 * 16 / 70.0);
  EXPECT_EQ(on.rects, cell);
  EXPECT_EQ(on.picture.indices[(2 * 16 + 15) * 640 + 6 * 8], 7) << "the cursor is not drawn";
  // Moving the cursor redraws the cell it left and the one it entered.
  screen.cursorColumn = 8;
  EXPECT_EQ(presentAt(r, screen, kCursorOnBlinkOn).rects, (std::vector<Rect>{{48, 32, 16, 16}}));
}

TEST(Presenter, BlinkRedrawsTheBlinkingCharactersOnly) {
  pc::Screen screen = startScreen();
  screen.chars[2 * 80 + 10] = 0xDB;
  screen.attrs[2 * 80 + 10] = 0x87;
  screen.chars[2 * 80 + 12] = 0xDB;
  screen.attrs[2 * 80 + 12] = 0x87;
  Recorder r;
  presentAt(r, screen, kCursorOnBlinkOn);
  EXPECT_TRUE(presentAt(r, screen, kCursorOffBlinkOn).rects.empty())
      << "a cursor phase without a cursor";
  Recorder::Paint p = presentAt(r, screen, kCursorOnBlinkOff);
  EXPECT_EQ(p.rects, (std::vector<Rect>{{80, 32, 24, 16}}));
  EXPECT_EQ(p.picture.indices[(2 * 16 + 8) * 640 + 80], 0) << "the blinking block still shows";
}

TEST(Presenter, ShowsItsOwnCopyNotTheServicesScreen) {
  pc::Screen screen = startScreen();
  Recorder r;
  presentAt(r, screen, kCursorOnBlinkOn);
  // Written without being reported: not shown, as the presenter draws from its own copy.
  screen.chars[0] = 0xDB;
  screen.changes.add({40, 10, 1, 1});
  Recorder::Paint p = presentAt(r, screen, kCursorOnBlinkOn);
  EXPECT_EQ(p.picture.indices[8 * 640], 0);
  // Reported later, it shows.
  screen.changes.add({0, 0, 1, 1});
  p = presentAt(r, screen, kCursorOnBlinkOn);
  EXPECT_EQ(p.picture.indices[8 * 640], 7);
  // A DAC change (everything) redraws the rows that show the colour it changed, and no more.
  screen.chars[80 * 10] = 0xDB;
  screen.attrs[80 * 10] = 0x0C;
  screen.changes.add({0, 10, 1, 1});
  presentAt(r, screen, kCursorOnBlinkOn);
  screen.dac[screen.palette[12]] = {63, 0, 0};
  screen.changes.markEverything();
  p = presentAt(r, screen, kCursorOnBlinkOn);
  EXPECT_FALSE(p.everything);
  EXPECT_EQ(p.rects, (std::vector<Rect>{{0, 160, 640, 16}}));
  EXPECT_EQ(p.picture.colours[12], (std::array<std::uint8_t, 3>{255, 0, 0}));
  // A clear (everything) redraws what it changed.
  std::fill(screen.chars.begin(), screen.chars.end(), ' ');
  screen.changes.markEverything();
  p = presentAt(r, screen, kCursorOnBlinkOn);
  EXPECT_EQ(p.rects, (std::vector<Rect>{{0, 0, 640, 16}, {0, 160, 640, 16}}));
  EXPECT_EQ(p.picture.indices[(10 * 16 + 8) * 640], 0);
}

}  // namespace
