// What the screen reports as changed: the rectangle list and its merging, and for the services'
// calls that every changed cell or pixel lies inside what the host is handed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/screen.h"
#include "services/services.h"
#include "support/test_host.h"

namespace {

using pc::Rect;

bool covered(const pc::Changes& changes, int x, int y) {
  if (changes.everything()) return true;
  for (const Rect& r : changes.rects())
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
  return false;
}

TEST(Changes, RectanglesMergeWhenTheyFormOneAndBeyondTheLimit) {
  pc::Changes c;
  EXPECT_TRUE(c.empty());
  c.add({3, 2, 1, 1});
  c.add({4, 2, 1, 1});  // the next cell of the row
  c.add({3, 2, 2, 1});  // inside
  c.add({3, 3, 2, 1});  // the row below, same span
  c.add({0, 0, 0, 5});  // nothing
  ASSERT_EQ(c.rects().size(), 1u);
  EXPECT_EQ(c.rects()[0], (Rect{3, 2, 2, 2}));

  c.add({0, 0, 9, 9});  // holds the first one: it grows, nothing is added
  EXPECT_EQ(c.rects().size(), 1u);
  EXPECT_EQ(c.rects()[0], (Rect{0, 0, 9, 9}));

  // Scattered pixels: kept apart up to the limit, then one bounding box.
  c.clear();
  for (int i = 0; i < pc::Changes::kMaxRects; ++i) c.add({10 * i, 5, 1, 1});
  EXPECT_EQ(c.rects().size(), static_cast<std::size_t>(pc::Changes::kMaxRects));
  c.add({2, 40, 1, 1});
  ASSERT_EQ(c.rects().size(), 1u);
  EXPECT_EQ(c.rects()[0], (Rect{0, 5, 10 * (pc::Changes::kMaxRects - 1) + 1, 36}));

  c.markEverything();
  c.add({1, 1, 1, 1});
  EXPECT_TRUE(c.everything());
  EXPECT_TRUE(c.rects().empty());
  c.clear();
  EXPECT_TRUE(c.empty());
}

// Keeps the screen as the previous host call saw it and checks at every update that whatever
// differs now is covered by the changes handed over.
class ChangeCheck {
 public:
  explicit ChangeCheck(testing_support::TestHost& host) {
    host.onUpdate = [this](const pc::Screen& screen) { update(screen); };
    // Every change was handed over at its update and emptied after it.
    host.onWait = [](pc::WaitFor, const pc::Screen& screen) {
      EXPECT_TRUE(screen.changes.empty());
    };
  }

  std::vector<pc::Changes> seen;
  int uncovered = 0;

 private:
  void update(const pc::Screen& screen) {
    seen.push_back(screen.changes);
    const bool sameShape = screen.mode == last_.mode && screen.pixels.size() == last_.pixels.size();
    if (!sameShape || screen.palette != last_.palette || recoloured(screen)) {
      if (!screen.changes.everything()) ++uncovered;
    } else if (screen.mode == 0) {
      for (int y = 0; y < screen.rows; ++y)
        for (int x = 0; x < screen.columns; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * screen.columns + x;
          if ((screen.chars[i] != last_.chars[i] || screen.attrs[i] != last_.attrs[i]) &&
              !covered(screen.changes, x, y))
            ++uncovered;
        }
    } else {
      for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * screen.width + x;
          if (screen.pixels[i] != last_.pixels[i] && !covered(screen.changes, x, y)) ++uncovered;
        }
    }
    last_ = screen;
  }

  // A DAC register that changed while a palette register or the border shows it.
  bool recoloured(const pc::Screen& screen) const {
    for (const std::uint8_t reg : screen.palette)
      if (screen.dac[reg] != last_.dac[reg]) return true;
    return false;
  }

  pc::Screen last_;
};

struct Step {
  std::string name;
  std::function<void(svc::Services&)> call;
  // The changes the call's last update reports; nullopt: only checked for coverage.
  std::optional<std::vector<Rect>> rects;
  bool everything = false;
};

// DAC registers from `first` on, each as red, green, blue, through the DAC ports.
void writeDac(svc::Services& s, int first, const std::vector<std::array<int, 3>>& levels) {
  s.writePort(0x3C8, first);
  for (const auto& rgb : levels)
    for (const int v : rgb) s.writePort(0x3C9, v);
}

TEST(ScreenChanges, EveryCallReportsWhatItChanged) {
  svc::Array block(2, 0, 200);
  const std::vector<Step> steps = {
      {"text", [](svc::Services& s) { s.printText("AB"); }, std::vector<Rect>{{0, 0, 2, 1}}},
      {"wrapped text",
       [](svc::Services& s) {
         s.moveCursor(3, 79);
         s.printText("xyz");
       },
       std::nullopt},
      {"scroll",
       [](svc::Services& s) {
         s.moveCursor(24, 1);
         s.endLine();
       },
       std::vector<Rect>{{0, 0, 80, 24}}},
      {"clear text",
       [](svc::Services& s) {
         s.setColors(14, 1);
         s.clearScreen();
       },
       std::nullopt, true},
      {"mode 7", [](svc::Services& s) { s.setScreenMode(7); }, std::nullopt, true},
      {"pixel", [](svc::Services& s) { s.setPixel(10, 20, 3); }, std::vector<Rect>{{10, 20, 1, 1}}},
      {"box", [](svc::Services& s) { s.drawLine(300, 190, 400, 250, 5, svc::filledBox); },
       std::vector<Rect>{{300, 190, 20, 10}}},
      {"circle", [](svc::Services& s) { s.drawCircle(160, 100, 50, 9); }, std::nullopt},
      {"clipped circle", [](svc::Services& s) { s.drawCircle(0, 0, 70, 12, 0.3); }, std::nullopt},
      {"fill", [](svc::Services& s) { s.fillRegion(160, 100, 4, 9); }, std::nullopt},
      {"fill in its border colour", [](svc::Services& s) { s.fillRegion(160, 100, 9, 9); },
       std::nullopt},
      {"graphics text",
       [](svc::Services& s) {
         s.moveCursor(2, 3);
         s.printText("Hi");
       },
       std::vector<Rect>{{16, 8, 16, 8}}},
      {"capture and place",
       [&block](svc::Services& s) {
         s.captureBlock(140, 80, 160, 90, block);
         s.placeBlock(7, 3, block, svc::blockXor);
       },
       std::vector<Rect>{{7, 3, 21, 11}}},
      {"graphics scroll",
       [](svc::Services& s) {
         s.moveCursor(24, 1);
         s.endLine();
       },
       std::vector<Rect>{{0, 0, 320, 192}}},
      {"viewport clear",
       [](svc::Services& s) {
         s.setViewport(20, 30, 99, 59, false);
         s.clearScreen();
       },
       std::vector<Rect>{{20, 30, 80, 30}}},
      {"palette", [](svc::Services& s) { s.setPaletteEntry(3, 20); }, std::nullopt, true},
      // Mode 7: registers 0..7 show DAC 0..7 and 8..15 DAC 16..23, register 3 now DAC 20.
      {"dac a palette register shows",
       [](svc::Services& s) {
         writeDac(s, 5, {{1, 2, 3}});
       },
       std::nullopt, true},
      {"dac the last palette register shows",
       [](svc::Services& s) {
         writeDac(s, 23, {{4, 5, 6}});
       },
       std::nullopt, true},
      {"dac no palette register shows",
       [](svc::Services& s) {
         writeDac(s, 40, {{7, 8, 9}, {10, 11, 12}});
         EXPECT_EQ(s.screen().dac[40], (std::array<std::uint8_t, 3>{7, 8, 9}));
         EXPECT_EQ(s.screen().dac[41], (std::array<std::uint8_t, 3>{10, 11, 12}));
       },
       std::vector<Rect>{}},
      {"dac no longer shown",
       [](svc::Services& s) {
         writeDac(s, 3, {{1, 1, 1}});
       },
       std::vector<Rect>{}},
      {"palette register showing a changed dac", [](svc::Services& s) { s.setPaletteEntry(6, 41); },
       std::nullopt, true},
      {"back to text", [](svc::Services& s) { s.endProgram(); }, std::nullopt, true},
  };

  testing_support::TestHost host;
  ChangeCheck check(host);
  svc::Services s(host);
  s.startProgram();
  s.clearScreen();  // the start-up screen is new to the host: everything changed
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    check.seen.clear();
    try {
      step.call(s);
    } catch (const svc::ProgramEnded&) {
    }
    EXPECT_EQ(check.uncovered, 0);
    ASSERT_FALSE(check.seen.empty());
    const pc::Changes& last = check.seen.back();
    EXPECT_EQ(last.everything(), step.everything);
    if (step.rects) {
      EXPECT_EQ(std::vector<Rect>(last.rects().begin(), last.rects().end()), *step.rects);
    }
    EXPECT_TRUE(s.screen().changes.empty());  // emptied once the host had them
  }
}

}  // namespace
