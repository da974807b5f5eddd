// The advertisement screen: each named operation on a small mode-7 fixture, and whole runs
// under hosts that control the clock and the keys.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "promo/promo.h"
#include "promo/promo_parts.h"
#include "runner/run.h"
#include "services/services.h"
#include "support/test_host.h"

namespace {

using pc::kTicksPerDay;
using testing_support::TestHost;

constexpr std::uint32_t kMidday = pc::kNoonTicks;

// The mode-7 picture of `text` printed at `row`, `column` in `colour` on a fresh screen.
std::vector<std::uint8_t> printedPicture(int row, int column, int colour, const svc::Text& text) {
  TestHost host;
  svc::Services s(host);
  s.startProgram();
  s.setScreenMode(7);
  s.moveCursor(row, column);
  s.setColors(colour);
  s.printText(text);
  return s.screen().pixels;
}

// A mode-7 screen with the program's text table, as the program has it after its first steps.
class Promo : public ::testing::Test {
 protected:
  void SetUp() override {
    s.defineTextTable(promo::adLines);
    s.startProgram();
    s.setScreenMode(7);
  }
  int pixel(int x, int y) const { return s.screen().pixels[y * 320 + x]; }
  std::vector<std::uint8_t> pixels() const { return s.screen().pixels; }
  std::uint8_t cellChar(int row, int column) const {
    return s.screen().chars[(row - 1) * 40 + (column - 1)];
  }
  void fill(int x1, int y1, int x2, int y2, int colour) {
    s.drawLine(x1, y1, x2, y2, colour, svc::filledBox);
  }

  TestHost host;
  svc::Services s{host};
  promo::State st;
};

// ---- table of advertising lines ----

TEST_F(Promo, TableHoldsSixteenLinesInOrderEachWithOneColourCode) {
  struct Line {
    std::size_t length;
    char code;
  };
  const std::array<Line, 16> lines{{{115, '%'},
                                    {103, '#'},
                                    {116, '*'},
                                    {107, '$'},
                                    {137, '&'},
                                    {86, '%'},
                                    {88, '$'},
                                    {88, '#'},
                                    {87, '*'},
                                    {86, '@'},
                                    {89, '&'},
                                    {89, '%'},
                                    {91, '%'},
                                    {91, '#'},
                                    {92, '*'},
                                    {26, '@'}}};
  const std::string codes = "*@#$%^&";
  std::size_t total = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    SCOPED_TRACE("line " + std::to_string(n + 1));
    svc::Text line = s.readTextItem();
    EXPECT_EQ(line.size(), lines[n].length);
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line[0], ' ');
    EXPECT_EQ(line[1], lines[n].code);
    EXPECT_EQ(line.find_first_of(codes, 2), svc::Text::npos);
    total += line.size();
  }
  EXPECT_EQ(total, 1491u);
  EXPECT_EQ(promo::adLines.back(), '\x1a');
  EXPECT_EQ(promo::adLines[promo::adLines.size() - 2], '\r');
  // The table holds exactly sixteen: the next read meets the end mark.
  EXPECT_THROW(s.readTextItem(), svc::ProgramEnded);
}

// ---- palette effects ----

TEST_F(Promo, HideColour15PointsRegister15AtDacRegister0) {
  promo::hideColour15(s);
  EXPECT_EQ(s.screen().palette[15], 0);
}

TEST_F(Promo, SweepsLeaveTheirRegisterTablesWhateverTheRegistersHeld) {
  using Palette = std::array<int, 16>;
  struct Case {
    const char* name;
    void (*sweep)(svc::Services&);
    Palette expected;  // -1: left as it was
  };
  const std::array<Case, 3> cases{{
      {"sweep 1",
       promo::paletteSweep1,
       {-1, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"sweep 2",
       promo::paletteSweep2,
       {55, 56, 57, 58, 59, 60, 61, 62, 63, 48, 49, 50, 51, 52, 53, 54}},
      {"sweep 3",
       promo::paletteSweep3,
       {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int r = 0; r < 16; ++r) s.setPaletteEntry(r, 37 - r);
    c.sweep(s);
    for (int r = 0; r < 16; ++r) {
      int expected = c.expected[r] < 0 ? 37 - r : c.expected[r];
      EXPECT_EQ(s.screen().palette[r], expected) << "register " << r;
    }
  }
}

TEST_F(Promo, StartColoursMakeDac12RedAndDac9BlueAndNothingElse) {
  auto before = s.screen().dac;
  promo::setStartColours(s);
  auto after = s.screen().dac;
  using Rgb = std::array<std::uint8_t, 3>;
  EXPECT_EQ(after[12], (Rgb{63, 0, 0}));
  EXPECT_EQ(after[9], (Rgb{0, 0, 63}));
  after[12] = before[12];
  after[9] = before[9];
  EXPECT_EQ(after, before);
}

TEST_F(Promo, RedLevelsRotateThroughDacRegisters1To5WithHalvesToEven) {
  // Levels 10.5, 21, 31.5, 42, 52.5 reach the DAC as 10, 21, 32, 42, 52.
  const std::array<std::array<int, 5>, 6> frames{{{10, 21, 32, 42, 52},
                                                  {52, 10, 21, 32, 42},
                                                  {42, 52, 10, 21, 32},
                                                  {32, 42, 52, 10, 21},
                                                  {21, 32, 42, 52, 10},
                                                  {10, 21, 32, 42, 52}}};
  promo::initRedLevels(st);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    promo::uploadRedLevels(s, st);
    for (int k = 1; k <= 5; ++k) {
      const auto& rgb = s.screen().dac[k];
      EXPECT_EQ(rgb[0], frames[f][k - 1]) << "register " << k;
      EXPECT_EQ(rgb[1], 0);
      EXPECT_EQ(rgb[2], 0);
    }
    promo::rotateRedLevels(st);
  }
}

// ---- funnel and disc ----

TEST(PromoFunnel, FirstPixelsAreTheTopOfRow183AndNothingFallsBelowTheViewport) {
  // The pixels at the first screen update that shows any funnel pixel.
  std::vector<std::uint8_t> first;
  TestHost host;
  host.onUpdate = [&](const pc::Screen& screen) {
    if (!first.empty() || screen.pixels.empty()) return;
    if (std::any_of(screen.pixels.begin(), screen.pixels.end(), [](int p) { return p != 0; }))
      first = screen.pixels;
  };
  svc::Services s(host);
  promo::State st;
  s.startProgram();
  s.setScreenMode(7);
  s.setViewport(0, 0, 319, 179, true);
  promo::drawFunnel(s, st);

  // Rows centred at y = 200..184 lie wholly below the viewport; the first one to show is
  // centred at y = 183 (colour 3, vertical radius 4), so only its top reaches y = 179.
  ASSERT_FALSE(first.empty());
  int lit = 0, minX = 320, maxX = -1;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      int p = first[y * 320 + x];
      if (p == 0) continue;
      ++lit;
      EXPECT_EQ(p, 3) << x << "," << y;
      EXPECT_EQ(y, 179) << x;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
    }
  }
  EXPECT_GT(lit, 0);
  EXPECT_EQ(minX + maxX, 320) << "centred on x = 160";

  for (int y = 180; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(s.screen().pixels[y * 320 + x], 0) << x << "," << y;
  // Single-precision growth: 383.74 (double precision would end near 383.73).
  EXPECT_NEAR(st.funnelRadius, 383.738f, 0.002f);
  EXPECT_EQ(st.funnelColour, 1);
}

TEST_F(Promo, RingDiscColoursFallByOnePerRingWithinItsExtent) {
  promo::drawRingDisc(s);
  int minX = 320, maxX = -1, minY = 200, maxY = -1;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (pixel(x, y) == 0) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  EXPECT_EQ(minX, 111);
  EXPECT_EQ(maxX, 209);
  EXPECT_EQ(minY, 29);
  EXPECT_EQ(maxY, 113);
  // Ring r has colour (8 - r) mod 16; its horizontal extremes lie on row 71.
  struct Ring {
    int radius, colour;
  };
  for (Ring ring : {Ring{8, 0}, Ring{9, 15}, Ring{10, 14}, Ring{24, 0}, Ring{25, 15}, Ring{40, 0},
                    Ring{41, 15}, Ring{48, 8}, Ring{49, 7}}) {
    EXPECT_EQ(pixel(160 + ring.radius, 71), ring.colour) << "radius " << ring.radius;
    EXPECT_EQ(pixel(160 - ring.radius, 71), ring.colour) << "radius " << ring.radius;
  }
}

// ---- logo ----

TEST_F(Promo, MagnifiedWordIsOneBlockPerLitSourcePixel) {
  // Stale pixels in the scratch rows and where the blocks land must not survive.
  fill(240, 0, 319, 10, 4);
  promo::magnifyWord(s);

  std::vector<std::uint8_t> expected(320 * 200, 0);
  int lit = 0;
  for (int x = 248; x < 320; ++x) {
    for (int y = 0; y <= 10; ++y) {
      int p = pixel(x, y);
      EXPECT_TRUE(p == 0 || (p == 13 && x <= 279 && y <= 7)) << x << "," << y;
      if (p == 0) continue;
      ++lit;
      for (int bx = 2 * (x - 196); bx <= 2 * (x - 196) + 2; ++bx)
        for (int by = 2 * y + 50; by <= 2 * y + 52; ++by) expected[by * 320 + bx] = 15;
    }
  }
  EXPECT_GT(lit, 20) << "the word MORV is printed at row 1, column 32";
  for (int y = 11; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), expected[y * 320 + x]) << x << "," << y;
}

// One shape pixel at (150, 60) on colour 3: the outline pass trails it right and down and
// rings the trails with outline colours; the shade pass recolours what is 15 by row.
TEST_F(Promo, OutlineAndShadeOfASinglePixel) {
  fill(0, 0, 319, 199, 3);
  s.setPixel(150, 60, 15);

  auto afterOutline = [](int x, int y) {
    if (y == 60 && x >= 150 && x <= 220) return 15;
    if (x == 150 && y >= 60 && y <= 75) return 15;
    if (y == 59 && x >= 151 && x <= 220) return 0;
    if (x == 150 && y == 59) return 1;
    if (x == 149 && y == 59) return 2;
    if (x == 149 && y == 60) return 1;
    if (x == 149 && y == 61) return 0;
    if (y == 61 && x >= 151 && x <= 220) return 14;
    if (x == 151 && y >= 62 && y <= 75) return 14;
    return 3;
  };
  auto afterShade = [&](int x, int y) {
    int c = afterOutline(x, y);
    return c == 15 ? (81 - y) % 16 : c;
  };

  promo::outlineShape(s);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), afterOutline(x, y)) << x << "," << y;

  promo::shadeShape(s);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), afterShade(x, y)) << x << "," << y;
  EXPECT_EQ(pixel(150, 60), 5);
  EXPECT_EQ(pixel(220, 60), 5);
}

TEST_F(Promo, OutlineReadsButNeverWritesBeyondTheLogoArea) {
  // Shape pixels just outside the area: the border points take outline colours from them,
  // the pixels outside keep theirs.
  fill(0, 0, 319, 199, 3);
  s.setPixel(99, 60, 15);   // left of the area
  s.setPixel(140, 48, 15);  // above it
  promo::outlineShape(s);
  EXPECT_EQ(pixel(99, 60), 15);
  EXPECT_EQ(pixel(140, 48), 15);
  EXPECT_EQ(pixel(100, 60), 15) << "left neighbour is shape: 47";
  EXPECT_EQ(pixel(140, 49), 15) << "upper neighbour is shape: 47";
  for (int x = 0; x < 320; ++x) {
    for (int y = 0; y < 200; ++y) {
      if (x >= 100 && x <= 220 && y >= 49 && y <= 75) continue;
      if ((x == 99 && y == 60) || (x == 140 && y == 48)) continue;
      ASSERT_EQ(pixel(x, y), 3) << x << "," << y;
    }
  }
}

// ---- banner ----

TEST_F(Promo, BannerSwingsWithoutTrailsAndTouchesOnlyRows0To8) {
  // Reference picture of the banner text as printed.
  const std::vector<std::uint8_t> ref = printedPicture(1, 12, 5, "MORV KICKS ASS!");
  auto refPixel = [&](int x, int y) { return ref[y * 320 + x]; };

  fill(0, 9, 319, 199, 6);  // what lies below the banner must stay
  auto below = pixels();
  promo::setupBanner(s, st);
  for (int y = 0; y <= 8; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), 0) << "erased at " << x << "," << y;
  const auto& block = st.bannerBlock.storage;
  EXPECT_EQ(block[0] | block[1] << 8, 201);
  EXPECT_EQ(block[2] | block[3] << 8, 9);

  const std::array<int, 41> positions{0,  0,  1,  3,  6,  10, 15,  21,  28, 36, 45, 55, 64, 72,
                                      79, 85, 90, 94, 97, 99, 100, 100, 99, 97, 94, 90, 85, 79,
                                      72, 64, 55, 45, 36, 28, 21,  15,  10, 6,  3,  1,  0};
  for (std::size_t f = 0; f < positions.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    int at = positions[f];
    ASSERT_EQ(st.bannerX, at);
    promo::bannerStep(s, st);
    for (int y = 0; y <= 8; ++y) {
      for (int x = 0; x < 320; ++x) {
        int expected = (x >= at && x <= at + 200) ? refPixel(x - at + 50, y) : 0;
        ASSERT_EQ(pixel(x, y), expected) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(st.bannerX, 0) << "frame 42 places at 0 again";
  auto now = pixels();
  EXPECT_TRUE(std::equal(now.begin() + 9 * 320, now.end(), below.begin() + 9 * 320));
}

// ---- ticker ----

// The characters a ticker cycle shows and their colours, taken from the stored lines.
struct Shown {
  char ch;
  int colour;
};
std::vector<Shown> expectedCycle(svc::Services& s, int startColour) {
  const std::string codes = "*@#$%^&";
  const std::array<int, 7> colours{14, 13, 6, 9, 10, 11, 15};
  std::vector<Shown> shown;
  int colour = startColour;
  s.rewindTextTable();
  for (int n = 0; n < 16; ++n) {
    for (char c : s.readTextItem()) {
      auto code = codes.find(c);
      if (code != std::string::npos) {
        colour = colours[code];
      } else {
        shown.push_back({c, colour});
      }
    }
  }
  s.rewindTextTable();
  return shown;
}

TEST_F(Promo, TickerStartsWithASpaceInColour0ThenSkipsTheCodeToM) {
  s.setViewport(0, 0, 319, 179, true);
  promo::startTicker(s, st);
  s.setViewport(0, 0, 319, 199, true);
  promo::createTickerBlock(s, st);
  EXPECT_EQ(st.adLineNumber, 1);
  EXPECT_EQ(st.adPosition, 1);
  EXPECT_EQ(st.tickerBlock.storage.size(), 4994u);

  promo::tickerStep(s, st);
  EXPECT_EQ(cellChar(24, 39), ' ');
  EXPECT_EQ(st.tickerColour, 0);
  promo::tickerStep(s, st);
  EXPECT_EQ(cellChar(24, 39), 'M');
  EXPECT_EQ(st.tickerColour, 10);
  EXPECT_EQ(st.adPosition, 4);
  int lit = 0;
  for (int y = 184; y <= 191; ++y) {
    for (int x = 304; x <= 311; ++x) {
      EXPECT_TRUE(pixel(x, y) == 0 || pixel(x, y) == 10) << x << "," << y;
      lit += pixel(x, y) == 10;
    }
  }
  EXPECT_GT(lit, 0);
}

TEST_F(Promo, TickerCycleShows1475CharactersAndRewindsToLine1) {
  // From the second cycle on, line 1's leading space keeps line 16's colour 13.
  const std::array<std::vector<Shown>, 2> cycles{expectedCycle(s, 0), expectedCycle(s, 13)};
  ASSERT_EQ(cycles[0].size(), 1475u);
  promo::startTicker(s, st);
  promo::createTickerBlock(s, st);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("cycle " + std::to_string(round + 1));
    const std::vector<Shown>& cycle = cycles[round];
    for (std::size_t n = 0; n < cycle.size(); ++n) {
      promo::tickerStep(s, st);
      ASSERT_EQ(cellChar(24, 39), static_cast<std::uint8_t>(cycle[n].ch)) << "step " << n + 1;
      ASSERT_EQ(st.tickerColour, cycle[n].colour) << "step " << n + 1;
    }
    EXPECT_EQ(st.adLineNumber, 1);
    EXPECT_EQ(st.adPosition, 1);
    EXPECT_EQ(st.adLine.substr(0, 6), " %Morv");
  }
}

TEST_F(Promo, TickerShiftsTheStripOneCellLeftAndKeepsColumns1And40) {
  s.moveCursor(24, 5);
  s.setColors(13);
  s.printText("MORV ENTERTAINMENT 555-010-4321");
  fill(0, 180, 7, 199, 9);      // column 1
  fill(312, 180, 319, 199, 9);  // column 40
  promo::startTicker(s, st);
  promo::createTickerBlock(s, st);
  const auto start = pixels();

  auto before = pixels();
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    promo::tickerStep(s, st);
    for (int y = 180; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        int expected;
        if (x < 8 || x >= 312) {
          expected = start[y * 320 + x];
        } else if (x < 304) {
          expected = before[y * 320 + x + 8];
        } else {
          continue;  // the new character's cell
        }
        ASSERT_EQ(pixel(x, y), expected) << x << "," << y;
      }
    }
    before = pixels();
  }
  // Three steps brought the M of column 5 to column 2, the fourth pushed it out: columns 2..4
  // now show the ORV that followed it.
  const std::vector<std::uint8_t> orv = printedPicture(24, 2, 13, "ORV");
  for (int y = 184; y <= 191; ++y)
    for (int x = 8; x < 32; ++x) EXPECT_EQ(pixel(x, y), orv[y * 320 + x]) << x << "," << y;
}

// ---- frame pacing ----

TEST(PromoWait, EndsAtTheNextTickAlsoAcrossMidnight) {
  // Near midnight 100 x seconds is about 8.64e6, where a float step is 1: the stored start
  // may lie half a step above the reading without ending the wait early.
  for (std::uint32_t start : {kMidday, 0u, 1u, kTicksPerDay - 2, kTicksPerDay - 1}) {
    TestHost host(start);
    host.setWaitLimit(100);  // a wait that missed midnight would run for a day
    svc::Services s(host);
    promo::State st;
    s.startProgram();
    promo::waitForTick(s, st);
    EXPECT_EQ(host.now(), (start + 1) % kTicksPerDay) << "from tick " << start;
  }
  TestHost host(kTicksPerDay - 3000);
  host.setWaitLimit(10000);
  svc::Services s(host);
  promo::State st;
  s.startProgram();
  for (std::uint32_t n = 1; n <= 3000; ++n) {
    s.readKey();  // as in the frame loop: the next wait starts after other work
    std::uint32_t from = host.now();
    promo::waitForTick(s, st);
    ASSERT_EQ(host.now(), (from + 1) % kTicksPerDay) << "from tick " << from;
  }
}

// ---- whole runs ----

// The test host with a record of the frames: it counts them by the changes of DAC register 1
// (every frame uploads a new red level there) and records the screen at each frame's clock
// wait.
class RunHost : public TestHost {
 public:
  explicit RunHost(std::uint32_t start) : TestHost(start) {
    onUpdate = [this](const pc::Screen& screen) {
      if (screen.mode != 7) return;
      if (lastRed_ && *lastRed_ != screen.dac[1][0]) ++frames;
      lastRed_ = screen.dac[1][0];
    };
    onWait = [this](pc::WaitFor what, const pc::Screen& screen) {
      if (what == pc::WaitFor::Tick && recordFrames > 0 &&
          static_cast<int>(shots.size()) < frames && frames <= recordFrames)
        shots.push_back(screen);
    };
  }

  int frames = 0;
  int recordFrames = 0;  // record the screens of this many first frames
  std::vector<pc::Screen> shots;

 private:
  std::optional<int> lastRed_;  // DAC register 1's red as the mode switch left it, then as uploaded
};

svc::ProgramEnded runPromo(pc::Host& host) {
  svc::Services s(host);
  try {
    promo::runAdvertisement(s);
  } catch (const svc::ProgramEnded& end) {
    return end;
  }
  ADD_FAILURE() << "runAdvertisement returned";
  return {};
}

TEST(PromoRun, AKeyTypedDuringDrawingEndsAfterOneFrame) {
  struct Key {
    const char* name;
    std::uint8_t character, scan;
  };
  for (Key key : {Key{"x", 'x', 45}, Key{"Esc", 27, 1}, Key{"Up", 0, 72}, Key{"F1", 0, 59}}) {
    SCOPED_TRACE(key.name);
    RunHost host(kMidday);
    host.pressIn(0, {key.character, key.scan});
    svc::ProgramEnded end = runPromo(host);
    EXPECT_EQ(pc::exitStatus(end), 0);
    EXPECT_FALSE(end.error.has_value()) << end.report;
    EXPECT_EQ(host.frames, 1);
    EXPECT_EQ(host.elapsed(), 1u);
    EXPECT_EQ(host.keyWaits, 0) << "the frame loop never blocks on the keyboard";
  }
}

TEST(PromoRun, EveryFrameTakesOneTickAlsoOverMidnight) {
  struct Case {
    const char* name;
    std::uint32_t start, frames;
  };
  for (Case c : {Case{"noon", kMidday, 182}, Case{"one tick before midnight", kTicksPerDay - 1, 5},
                 Case{"a second before midnight", kTicksPerDay - 18, 40}}) {
    SCOPED_TRACE(c.name);
    RunHost host(c.start);
    host.setWaitLimit(10000);  // a wait that missed midnight would run for a day
    host.pressIn(c.frames, {' ', 0});
    svc::ProgramEnded end = runPromo(host);
    EXPECT_FALSE(end.error.has_value()) << end.report;
    EXPECT_EQ(host.frames, static_cast<int>(c.frames));
    EXPECT_EQ(host.elapsed(), c.frames);
    EXPECT_EQ(host.now(), (c.start + c.frames) % kTicksPerDay);
    EXPECT_EQ(pc::exitStatus(end), 0);
  }
}

TEST(PromoRun, FramesMoveBannerEveryFrameAndTickerFromFrame3EverySecondFrame) {
  RunHost host(kMidday);
  host.recordFrames = 42;
  host.pressIn(45, {'q', 0});
  svc::ProgramEnded end = runPromo(host);
  EXPECT_FALSE(end.error.has_value()) << end.report;
  ASSERT_EQ(host.shots.size(), 42u);

  // Frame n's screen at its wait: the banner at its position, DAC 1 with its level.
  auto leftmost = [](const pc::Screen& shot) {
    int left = 320;
    for (int y = 0; y <= 8; ++y)
      for (int x = 0; x < 320; ++x)
        if (shot.pixels[y * 320 + x] != 0) left = std::min(left, x);
    return left;
  };
  const std::array<int, 42> positions{0,  0,  1,  3,  6,  10, 15,  21,  28, 36, 45, 55, 64, 72,
                                      79, 85, 90, 94, 97, 99, 100, 100, 99, 97, 94, 90, 85, 79,
                                      72, 64, 55, 45, 36, 28, 21,  15,  10, 6,  3,  1,  0,  0};
  const std::array<int, 5> reds{10, 52, 42, 32, 21};
  int base = leftmost(host.shots[0]);
  for (std::size_t f = 0; f < host.shots.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    const pc::Screen& shot = host.shots[f];
    EXPECT_EQ(leftmost(shot) - base, positions[f]);
    EXPECT_EQ(shot.dac[1][0], reds[f % 5]);
  }

  // Column 39 of row 24: written in frames 3 (the space), 5 ("M"), 7 ("o"), ...; a frame's
  // shot shows the steps of the frames before it.
  auto cell39 = [](const pc::Screen& shot) { return shot.chars[23 * 40 + 38]; };
  const std::array<std::uint8_t, 8> column39{0, 0, 0, ' ', ' ', 'M', 'M', 'o'};
  for (std::size_t f = 0; f < column39.size(); ++f)
    EXPECT_EQ(cell39(host.shots[f]), column39[f]) << "frame " << f + 1;

  // The drawing phases left every colour index r pointing at DAC register 48 + r.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(host.shots[0].palette[r], 48 + r) << r;
}

// The headless run over midnight: a frame wait that spans it ends, and the key typed at tick 50
// ends the program after frame 50, back on the text screen.
TEST(PromoRun, HeadlessRunOverMidnightEndsOnItsKey) {
  std::string dump = ::testing::TempDir() + "promo_midnight.json";
  std::vector<std::string> args{"promo",      "--headless", "--clock", "23:59:59", "--keys",
                                "{wait 49}x", "--ticks",    "1000",    "--dump",   dump};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  int status = runner::runProgram(static_cast<int>(argv.size()), argv.data(),
                                  {"promo", "test", "test"}, promo::runAdvertisement);
  EXPECT_EQ(status, 0);
  std::ifstream in(dump);
  ASSERT_TRUE(in.good());
  nlohmann::json state = nlohmann::json::parse(in);
  EXPECT_EQ(state["stop"], "ended");
  EXPECT_EQ(state["ticks"], 50);
  EXPECT_EQ(state["mode"], 0);
  EXPECT_EQ(state["exitStatus"], 0);
}

}  // namespace
