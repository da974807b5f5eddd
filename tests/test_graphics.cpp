// Graphics screens: mode switches and their colours, palette registers, the DAC ports, the
// viewport, circles, boxes, pixels, flood fill and the console drawn in pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "pc/glyphs.h"
#include "services/services.h"
#include "services/testhooks.h"
#include "support/program_checks.h"
#include "support/services_test.h"
#include "support/simd_levels.h"
#include "support/test_host.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;
using Point = std::pair<int, int>;

// The 16 standard colours in 6-bit DAC values.
const Rgb kStandard[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                           {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                           {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
// The first sixteen entries are the DAC numbers that mode 12 loads into the palette registers, and
// the seventeenth is the border's. Colour 6 points at 20 rather than 6, and colours 8 to 15 point
// at 56 to 63.
const std::array<std::uint8_t, 17> kDefaultTable = {0,  1,  2,  3,  4,  5,  20, 7, 56,
                                                    57, 58, 59, 60, 61, 62, 63, 0};

// Tests draw through the inherited `s` and read back with `screen()` and `at(x, y)`. A pixel holds
// a colour index, not a DAC number, so what it looks like takes two lookups, palette register
// first and DAC second.
class Graphics : public testing_support::ServicesTest {
 protected:
  // What colour index i shows.
  Rgb shown(int i) const { return screen().dac[screen().palette[i]]; }
  // Both ends are inclusive: `rows(448, 463)` returns 16 rows.
  std::vector<std::uint8_t> rows(int from, int to) const {
    auto begin = screen().pixels.begin() + from * screen().width;
    return {begin, begin + (to - from + 1) * screen().width};
  }
};

using testing_support::expectError;

// ---- mode switches ----

TEST_F(Graphics, ModeSwitchSetsGridAndClearsEverything) {
  struct Case {
    int mode, columns, rows, width, height, cellHeight;
  };
  // Each case gets its own host and services, as switching to the mode already set would clear
  // nothing. Text is printed first so that the switch has characters and a moved cursor to reset.
  for (Case c : {Case{7, 40, 25, 320, 200, 8}, Case{12, 80, 30, 640, 480, 16}}) {
    testing_support::TestHost h;
    svc::Services g(h);
    g.startProgram();
    g.printText("xyz");
    g.setScreenMode(c.mode);
    const auto& sc = g.screen();
    EXPECT_EQ(sc.mode, c.mode);
    EXPECT_EQ(sc.columns, c.columns);
    EXPECT_EQ(sc.rows, c.rows);
    EXPECT_EQ(sc.width, c.width);
    EXPECT_EQ(sc.height, c.height);
    EXPECT_EQ(sc.cellHeight, c.cellHeight);
    EXPECT_EQ(sc.pixels, std::vector<std::uint8_t>(c.width * c.height, 0));
    EXPECT_EQ(sc.chars, std::vector<std::uint8_t>(c.columns * c.rows, 0));
    EXPECT_EQ(sc.cursorRow, 1);
    EXPECT_EQ(sc.cursorColumn, 1);
  }
}

// The two modes reach the same colours by different palette tables, so the comparison goes through
// `shown()`. DAC registers from 64 up belong to neither table and must be black after the switch.
TEST_F(Graphics, BothModesShowTheStandardColoursWithABlackBorder) {
  for (int mode : {7, 12}) {
    s.setScreenMode(mode);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(shown(i), kStandard[i]) << "mode " << mode << " " << i;
    EXPECT_EQ(screen().palette[16], 0);
    EXPECT_EQ(screen().dac[screen().palette[16]], (Rgb{0, 0, 0}));
    for (int n = 64; n < 256; ++n) EXPECT_EQ(screen().dac[n], (Rgb{0, 0, 0})) << n;
  }
}

// The DAC number works as six bits: 1, 2 and 4 add 42 to blue, green and red, while 8, 16 and 32
// add 21 to the same three. So 20 = 16 + 4 gives red 42 and green 21, which is brown, and 45 = 32
// + 8 + 4 + 1 gives red 63 and blue 63.
TEST_F(Graphics, Mode12LoadsTheDefaultTableAndTheEgaColours) {
  s.setScreenMode(12);
  EXPECT_EQ(screen().palette, kDefaultTable);
  struct Case {
    int n;
    Rgb rgb;
  };
  for (Case c : {Case{0, {0, 0, 0}}, Case{1, {0, 0, 42}}, Case{8, {0, 0, 21}},
                 Case{20, {42, 21, 0}}, Case{36, {63, 0, 0}}, Case{45, {63, 0, 63}},
                 Case{56, {21, 21, 21}}, Case{63, {63, 63, 63}}})
    EXPECT_EQ(screen().dac[c.n], c.rgb) << c.n;
}

// Colours 8 to 15 point at DAC 16 to 23. The mask 0x17 drops bits 3 and 5, so the first 64 DAC
// registers repeat: 48 becomes 16, the entry of colour 8, and 63 becomes 23, the entry of colour
// 15.
TEST_F(Graphics, Mode7PointsHighColoursAtDac16AndIgnoresBits3And5) {
  s.setScreenMode(7);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(screen().palette[i], i < 8 ? i : i + 8);
  for (int n = 0; n < 64; ++n) EXPECT_EQ(screen().dac[n], screen().dac[n & 0x17]) << n;
  EXPECT_EQ(screen().dac[48], kStandard[8]);
  EXPECT_EQ(screen().dac[63], kStandard[15]);
  EXPECT_EQ(screen().dac[6], kStandard[6]);  // brown
}

// Pixels, palette registers, DAC and cursor survive a switch to the current mode, while the
// viewport and the text colour go back to their defaults. The set-up changes each of them first so
// that both halves show.
TEST_F(Graphics, SwitchingToTheCurrentModeClearsNothing) {
  s.setScreenMode(7);
  s.setPixel(5, 5, 9);
  s.setPaletteEntry(3, 40);
  s.writePort(0x3C8, 2);
  for (int v : {1, 2, 3}) s.writePort(0x3C9, v);
  s.setViewport(0, 0, 100, 100, true);
  s.setColors(4);
  s.moveCursor(3, 3);
  s.setScreenMode(7);
  EXPECT_EQ(at(5, 5), 9);
  EXPECT_EQ(screen().palette[3], 40);
  EXPECT_EQ(screen().dac[2], (Rgb{1, 2, 3}));
  EXPECT_EQ(screen().cursorRow, 3);
  // The viewport is the whole screen again and text is drawn in colour 15.
  s.setPixel(300, 150, 2);
  EXPECT_EQ(at(300, 150), 2);
  s.printText("A");
  // The cursor stayed at row 3, column 3, so the letter's cell starts at pixel (16, 16). The
  // cell's background is index 0, which makes the largest index found the text colour.
  int ink = 0;
  for (int y = 16; y < 24; ++y)
    for (int x = 16; x < 24; ++x) ink = std::max(ink, at(x, y));
  EXPECT_EQ(ink, 15);
}

// A register set by the program is also kept in a record that outlives the mode switch. Mode 12
// first loads its default 5 into register 5, and the 33 comes back only when a background colour
// is set. That background, 1, then replaces register 0.
TEST_F(Graphics, ModeSwitchKeepsThePaletteRecord) {
  s.setScreenMode(7);
  s.setPaletteEntry(5, 33);
  s.setScreenMode(12);
  EXPECT_EQ(screen().palette[5], 5);
  s.setColors(std::nullopt, 1);  // reloads the registers from the record
  EXPECT_EQ(screen().palette[5], 33);
  EXPECT_EQ(screen().palette[0], 1);
}

TEST(GraphicsErrors, UnknownModeAndTextModeDrawingAreError5) {
  const std::vector<std::function<void(svc::Services&)>> calls = {
      [](svc::Services& g) { g.setScreenMode(9); },
      [](svc::Services& g) { g.drawCircle(10, 10, 5, 1); },
      [](svc::Services& g) { g.drawLine(0, 0, 5, 5, 1, svc::filledBox); },
      [](svc::Services& g) { g.setPixel(1, 1, 1); },
      [](svc::Services& g) { g.pixelColor(1, 1); },
      [](svc::Services& g) { g.fillRegion(1, 1, 1, 1); },
      [](svc::Services& g) { g.setViewport(0, 0, 10, 10, true); },
  };
  // Fresh services for every call keep one failure from affecting the next. No graphics mode is
  // set, so the drawing calls meet the text screen the program starts on.
  for (const auto& call : calls) {
    testing_support::TestHost h;
    svc::Services g(h);
    g.startProgram();
    expectError(5, [&] { call(g); });
  }
}

// ---- palette registers and DAC ----

TEST_F(Graphics, SetPaletteEntryMasksAndMovesTheBorderWithRegister0) {
  // The register number is taken AND 15 and the colour AND 63: 255 with 64 sets register 15 to 0,
  // and 16 with 9 sets register 0, which carries the border with it.
  s.setScreenMode(7);
  s.setPaletteEntry(255, 64);
  EXPECT_EQ(screen().palette[15], 0);
  EXPECT_EQ(shown(15), (Rgb{0, 0, 0}));
  s.setPaletteEntry(16, 9);
  EXPECT_EQ(screen().palette[0], 9);
  EXPECT_EQ(screen().palette[16], 9);
  s.setPaletteEntry(4, -1);  // -1 leaves the register alone
  EXPECT_EQ(screen().palette[4], 4);
  // Register k is written sixteen times, last by i = 240 + k, and (240 + k) AND 63 is 48 + k. The
  // border follows register 0 and ends at 48.
  for (int i = 0; i < 256; ++i) s.setPaletteEntry(i, i);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(screen().palette[k], 48 + k);
  EXPECT_EQ(screen().palette[16], 48);
}

TEST_F(Graphics, SetColorsBackgroundRepointsColour0AndBlackensTheBorder) {
  s.setScreenMode(12);
  s.setPaletteEntry(0, 7);  // border 7 too
  // The background repoints register 0 at DAC 3 and leaves the pixels at index 0. The border does
  // not follow here, unlike with `setPaletteEntry`, but goes to 0.
  s.setColors(14, 3);
  EXPECT_EQ(shown(0), (Rgb{0, 42, 42}));
  EXPECT_EQ(screen().palette[16], 0);
  s.printText("W");
  std::set<int> cell;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) cell.insert(at(x, y));
  // Unlit glyph pixels hold index 0, not the background number 3, so a later background change
  // recolours text already drawn.
  EXPECT_EQ(cell, (std::set<int>{0, 14}));
  s.setColors(12, 0);
  EXPECT_EQ(shown(0), (Rgb{0, 0, 0}));
  s.setColors(std::nullopt, 67);  // no range error: 67 AND 63
  EXPECT_EQ(screen().palette[0], 3);
}

TEST_F(Graphics, DacPortsTakeARegisterWithItsBlueValue) {
  s.setScreenMode(7);
  // Mode 7 loads register 12 with the colour of register 4, red 42, so the full red written below
  // is a visible change.
  const Rgb before12 = screen().dac[12];
  s.writePort(0x3C8, 12);
  s.writePort(0x3C9, 63);
  s.writePort(0x3C9, 0);
  EXPECT_EQ(screen().dac[12], before12);  // incomplete: nothing yet
  s.writePort(0x3C9, 0);
  EXPECT_EQ(screen().dac[12], (Rgb{63, 0, 0}));
  // After a blue value the index moves on by itself, so this triple lands in register 13 without
  // another index write. 0xFF is cut to six bits, 63.
  for (int v : {1, 2, 0xFF}) s.writePort(0x3C9, v);
  EXPECT_EQ(screen().dac[13], (Rgb{1, 2, 63}));

  // An index write starts a new triple; the index wraps from 255 to 0.
  s.writePort(0x3C9, 9);
  s.writePort(0x3C8, 255);
  for (int v : {4, 5, 6, 7, 8, 9}) s.writePort(0x3C9, v);
  EXPECT_EQ(screen().dac[255], (Rgb{4, 5, 6}));
  EXPECT_EQ(screen().dac[0], (Rgb{7, 8, 9}));
  EXPECT_EQ(screen().dac[14], kStandard[14 & 7]);
}

// ---- viewport ----

TEST(GraphicsErrors, DegenerateOrOversizedViewportIsError5) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // Corners are inclusive, so 319 and 199 are the largest allowed and 320 and 200 are one too far.
  // A viewport needs at least two columns and two rows: equal x or equal y values are refused.
  for (Case c : {Case{5, 0, 5, 10}, Case{0, 7, 10, 7}, Case{-1, 0, 10, 10}, Case{0, 0, 320, 10},
                 Case{0, 0, 10, 200}}) {
    testing_support::TestHost h;
    svc::Services g(h);
    g.startProgram();
    g.setScreenMode(7);
    expectError(5, [&] { g.setViewport(c.x1, c.y1, c.x2, c.y2, true); });
  }
}

TEST_F(Graphics, ViewportClipsDrawingButNotText) {
  s.setScreenMode(7);
  s.setViewport(319, 179, 0, 0, true);  // corners in either order
  s.drawLine(0, 0, 319, 199, 3, svc::filledBox);
  EXPECT_EQ(at(319, 179), 3);
  EXPECT_EQ(at(0, 180), 0);
  s.setPixel(10, 190, 4);
  EXPECT_EQ(at(10, 190), 0);
  EXPECT_EQ(s.pixelColor(10, 190), -1);
  // Text row 25 covers pixel rows 192 to 199, wholly below the viewport's last row, 179, and is
  // still drawn.
  s.moveCursor(25, 1);
  s.setColors(13);
  s.printText("\xDB");  // full block: every pixel of the cell in the text colour
  for (int y = 192; y < 200; ++y) EXPECT_EQ(at(3, y), 13);
}

TEST_F(Graphics, RelativeViewportMovesTheOrigin) {
  s.setScreenMode(7);
  // From 10 to 100 and 20 to 120 inclusive make 91 by 101 pixels, so (90, 100) is the last point
  // inside and x = 91 already reads as -1. Reading follows the moved origin just as drawing does.
  s.setViewport(10, 20, 100, 120, false);
  s.setPixel(0, 0, 6);
  EXPECT_EQ(at(10, 20), 6);
  EXPECT_EQ(s.pixelColor(0, 0), 6);
  EXPECT_EQ(s.pixelColor(-1, 0), -1);
  EXPECT_EQ(s.pixelColor(90, 100), 0);
  EXPECT_EQ(s.pixelColor(91, 100), -1);
}

TEST_F(Graphics, ClearScreenClearsOnlyTheViewportAndForgetsTheText) {
  s.setScreenMode(7);
  s.drawLine(0, 0, 319, 199, 5, svc::filledBox);
  s.moveCursor(2, 2);
  s.printText("hi");
  // The viewport covers exactly the cell of the "h". The pixels of the "i" beside it stay on
  // screen, yet the character codes are forgotten for the whole screen and the cursor returns to
  // the top left.
  s.setViewport(8, 8, 15, 15, true);
  auto before = screen().pixels;
  s.clearScreen();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 8 && x <= 15 && y >= 8 && y <= 15;
      ASSERT_EQ(at(x, y), inside ? 0 : before[y * 320 + x]) << x << "," << y;
    }
  EXPECT_EQ(screen().chars, std::vector<std::uint8_t>(40 * 25, 0));
  EXPECT_EQ(screen().cursorRow, 1);
  EXPECT_EQ(screen().cursorColumn, 1);
}

// ---- pixels and boxes ----

TEST_F(Graphics, PixelColoursAndCoordinatesAreReduced) {
  s.setScreenMode(7);
  // Colours keep their low four bits: 50 = 3 * 16 + 2 draws 2, 200 = 12 * 16 + 8 draws 8, and -1
  // has all bits set and draws 15.
  const int colours[][2] = {{50, 2}, {49, 1}, {48, 0}, {47, 15}, {46, 14}, {-1, 15}, {200, 8}};
  for (auto [given, drawn] : colours) {
    s.setPixel(1, 1, given);
    EXPECT_EQ(s.pixelColor(1, 1), drawn) << given;
  }
  s.setPixel(2.5, 3.5, 7);  // halves to even: (2, 4)
  EXPECT_EQ(at(2, 4), 7);
  EXPECT_EQ(s.pixelColor(320, 5), -1);
  // -0.6 rounds to -1, which is outside; cutting off the fraction would give row 0 and a valid
  // pixel.
  EXPECT_EQ(s.pixelColor(5, -0.6), -1);
  EXPECT_EQ(s.pixelColor(40000, 5), -1);
  s.setPixel(1e9, 5, 3);  // beyond 16 bits: silently outside
}

TEST_F(Graphics, FilledBoxIsClippedNeverAnError) {
  s.setScreenMode(7);
  s.drawLine(0, 0, 319, 199, 9, svc::filledBox);
  // The first corner lies one column past the right edge and the corners run backwards. The box
  // must still cover columns 0 to 319 of rows 0 to 10 and leave row 11 alone.
  s.drawLine(320, 10, 0, 0, 0, svc::filledBox);
  for (int y = 0; y < 200; ++y) {
    EXPECT_EQ(at(0, y), y <= 10 ? 0 : 9) << y;
    EXPECT_EQ(at(319, y), y <= 10 ? 0 : 9) << y;
  }
  s.drawLine(-40000, 50, 40000, 50, 4, svc::filledBox);  // corners beyond 16 bits
  EXPECT_EQ(at(0, 50), 4);
  EXPECT_EQ(at(319, 50), 4);
  // Nothing is checked after this call: it has to return without raising an error.
  s.drawLine(400, 400, 500, 500, 1, svc::filledBox);  // wholly outside
}

// ---- circles and ellipses ----

// The offsets from the centre of every pixel an outline sets, drawn on a blank screen.
std::set<Point> outline(int mode, double r, std::optional<double> aspect) {
  // Every outline starts on a blank screen of its own, centred so that offsets can be compared
  // across modes. The radius has to fit from the centre, 240 rows up in mode 12 and 100 in mode 7,
  // or the set misses the clipped pixels.
  testing_support::TestHost h;
  svc::Services g(h);
  g.startProgram();
  g.setScreenMode(mode);
  const int cx = g.screen().width / 2, cy = g.screen().height / 2;
  g.drawCircle(cx, cy, r, 1, aspect);
  std::set<Point> out;
  for (int y = 0; y < g.screen().height; ++y)
    for (int x = 0; x < g.screen().width; ++x)
      if (g.screen().pixels[y * g.screen().width + x]) out.insert({x - cx, y - cy});
  return out;
}

// Quadrants are listed with x and y of 0 or more. Points on an axis mirror onto themselves, and
// the set keeps them once: (0, 3) yields two points, (1, 3) four.
std::set<Point> mirrored(const std::vector<Point>& quadrant) {
  std::set<Point> out;
  for (auto [x, y] : quadrant)
    for (int sx : {1, -1})
      for (int sy : {1, -1}) out.insert({sx * x, sy * y});
  return out;
}

// With an aspect up to 1 the radius is horizontal and the vertical one is radius times aspect;
// above 1 the radius is vertical and the horizontal one is radius divided by aspect. So 10 with
// 0.5 gives 10 by 5 and 10 with 2.0 gives 5 by 10. A radius that rounds to 0 is drawn as 1, which
// is why radius 0 still sets four pixels.
TEST(Circle, OutlinesFollowTheRasterisingSteps) {
  struct Case {
    double r;
    std::optional<double> aspect;
    std::vector<Point> quadrant;
  };
  const Case cases[] = {
      {3, 1.0, {{0, 3}, {1, 3}, {2, 2}, {3, 1}, {3, 0}}},
      {0, 1.0, {{0, 1}, {1, 0}}},
      {1, 1.0, {{0, 1}, {1, 0}}},
      {0.4, 1.0, {{0, 1}, {1, 0}}},
      {10,
       0.5,
       {{0, 5},
        {1, 5},
        {2, 5},
        {3, 5},
        {4, 5},
        {5, 4},
        {6, 4},
        {7, 4},
        {8, 3},
        {9, 2},
        {10, 0},
        {10, 1}}},
      // ry 0 is taken as 1; so flat an outline stops short of rx.
      {10, 0.01, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 0}}},
      {10,
       2.0,
       {{0, 10},
        {1, 10},
        {2, 9},
        {3, 8},
        {4, 5},
        {4, 6},
        {4, 7},
        {5, 0},
        {5, 1},
        {5, 2},
        {5, 3},
        {5, 4}}},
      {10,
       30.0,
       {{0, 10},
        {1, 0},
        {1, 1},
        {1, 2},
        {1, 3},
        {1, 4},
        {1, 5},
        {1, 6},
        {1, 7},
        {1, 8},
        {1, 9}}},  // rx 0 likewise
      // Each hits an exact tie, in the first and in the second region.
      {17, 0.7, {{0, 12}, {1, 12}, {2, 12},  {3, 12}, {4, 12}, {5, 11}, {6, 11}, {7, 11},
                 {8, 11}, {9, 10}, {10, 10}, {11, 9}, {12, 8}, {13, 8}, {14, 7}, {15, 5},
                 {15, 6}, {16, 3}, {16, 4},  {17, 0}, {17, 1}, {17, 2}}},
      {17, 1.4, {{0, 17}, {1, 17}, {2, 17}, {3, 16}, {4, 16},  {5, 15}, {6, 15}, {7, 14},
                 {8, 13}, {9, 11}, {9, 12}, {10, 9}, {10, 10}, {11, 5}, {11, 6}, {11, 7},
                 {11, 8}, {12, 0}, {12, 1}, {12, 2}, {12, 3},  {12, 4}}},
      // Differs from the textbook midpoint ellipse in a few pixels.
      {25, 0.48, {{0, 12}, {1, 12}, {2, 12},  {3, 12},  {4, 12},  {5, 12},  {6, 12},  {7, 12},
                  {8, 11}, {9, 11}, {10, 11}, {11, 11}, {12, 11}, {13, 10}, {14, 10}, {15, 10},
                  {16, 9}, {17, 9}, {18, 8},  {19, 8},  {20, 7},  {21, 6},  {22, 6},  {23, 5},
                  {24, 3}, {24, 4}, {25, 0},  {25, 1},  {25, 2}}},
  };
  for (const Case& c : cases) {
    auto drawn = outline(12, c.r, c.aspect);
    EXPECT_EQ(drawn, mirrored(c.quadrant)) << "r " << c.r;
  }
  // The quadrant has 29 points. The two on the axes count twice and the other 27 four times: 4 +
  // 108 = 112.
  EXPECT_EQ(outline(12, 25, 0.48).size(), 112u);
}

TEST(Circle, AspectDecidesTheTwoRadii) {
  struct Case {
    int mode;
    double r;
    std::optional<double> aspect;
    int rx, ry;
  };
  // Without an aspect, mode 7 squeezes the height by 5/6, 60 to 50, and mode 12 leaves circles
  // round. Rounding is to even, so 7.5 becomes 8 and 10 / 4 = 2.5 becomes 2.
  const Case cases[] = {
      {7, 10, 0.5, 10, 5},  {7, 60, std::nullopt, 60, 50}, {12, 60, std::nullopt, 60, 60},
      {12, 10, 2.0, 5, 10}, {12, 10, 4.0, 2, 10},  // 2.5 rounds to even
      {12, 7.5, 1.0, 8, 8},
  };
  for (const Case& c : cases) {
    auto drawn = outline(c.mode, c.r, c.aspect);
    int maxX = 0, maxY = 0;
    for (auto [x, y] : drawn) maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    EXPECT_EQ(maxX, c.rx) << "mode " << c.mode << " r " << c.r;
    EXPECT_EQ(maxY, c.ry) << "mode " << c.mode << " r " << c.r;
    // The extremes alone could come from pixels off the axes, so the four end points of the axes
    // must be set as well.
    EXPECT_TRUE(drawn.count({c.rx, 0}) && drawn.count({-c.rx, 0}) && drawn.count({0, c.ry}) &&
                drawn.count({0, -c.ry}));
  }
}

// Textbook integer midpoint circle, as a reference for the A = B case.
std::set<Point> midpointCircle(int r) {
  std::vector<Point> octant;
  // `d` tells whether the next midpoint lies inside the circle: negative keeps y, otherwise y
  // drops by one. For r = 2 it starts at -1 and gives (0, 2), then becomes 2 and gives (1, 2),
  // then y drops to 1 while x reaches 2 and the loop ends. Each point is also stored with x and y
  // swapped, which completes the quadrant.
  int x = 0, y = r, d = 1 - r;
  while (x <= y) {
    octant.push_back({x, y});
    octant.push_back({y, x});
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
  }
  return mirrored(octant);
}

TEST(Circle, CirclesMatchTheMidpointCircle) {
  // The largest radius tried is 198, which fits in the 240 rows above mode 12's centre, so no
  // outline is clipped.
  for (int r = 2; r <= 200; r += 7) EXPECT_EQ(outline(12, r, 1.0), midpointCircle(r)) << r;
}

TEST_F(Graphics, OutlineOfACentreOutsideTheViewportIsClipped) {
  // The same circle drawn unclipped on a second screen is the reference.
  testing_support::TestHost h;
  svc::Services whole(h);
  whole.startProgram();
  whole.setScreenMode(7);
  s.setScreenMode(7);
  s.setViewport(0, 0, 319, 179, true);
  // The centres lie below the viewport, left of the screen and right of it. Clipping must work
  // pixel by pixel here, since dropping a circle for its centre would lose the visible arcs.
  for (auto [x, y, r] :
       {std::array{160, 190, 30}, std::array{-10, 50, 25}, std::array{330, 5, 40}}) {
    s.drawCircle(x, y, r, 12, 1.0);
    whole.drawCircle(x, y, r, 12, 1.0);
  }
  int inside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      int expected = y <= 179 ? whole.screen().pixels[y * 320 + x] : 0;
      EXPECT_EQ(at(x, y), expected) << x << "," << y;
      inside += expected != 0;
    }
  // Two blank screens would also match, so a minimum of drawn pixels is required.
  EXPECT_GT(inside, 50);
}

TEST_F(Graphics, RadiusBeyondTheOverflowLimitDrawsNothing) {
  s.setScreenMode(7);
  // The top point of a circle of radius r centred at y = r + 100 lies at (160, 100).
  s.drawCircle(160, 6553 + 100, 6553, 3, 1.0);
  EXPECT_EQ(at(160, 100), 3);
  auto before = screen().pixels;
  // The top of this circle would fall on (160, 100) too, so drawing it would turn the 3 there into
  // a 4. The largest radius still drawn is 6553.
  s.drawCircle(160, 6554 + 100, 6554, 4, 1.0);
  s.drawCircle(100, 100, -5, 4);  // a negative radius draws nothing either
  s.drawCircle(1e9, 100, 5, 4);
  EXPECT_EQ(screen().pixels, before);
}

// ---- flood fill ----

// Reference: the 4-connected region of non-border pixels around the seed, within the rectangle.
std::vector<std::uint8_t> referenceFill(std::vector<std::uint8_t> px, int width, int x1, int y1,
                                        int x2, int y2, int sx, int sy, int paint, int border) {
  // A seed on a border pixel leaves the picture as it was. The seed itself must lie within the
  // rectangle, as only its neighbours are tested against the edges.
  if (px[sy * width + sx] == border) return px;
  std::vector<char> seen(px.size());
  std::vector<Point> todo{{sx, sy}};
  // Pixels are marked when pushed, not when painted, so each enters the list once. Without the
  // marks, a paint colour other than the border would let painted pixels be entered again without
  // end.
  seen[sy * width + sx] = 1;
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    px[y * width + x] = static_cast<std::uint8_t>(paint);
    for (auto [dx, dy] : {Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}}) {
      int nx = x + dx, ny = y + dy;
      if (nx < x1 || nx > x2 || ny < y1 || ny > y2) continue;
      int i = ny * width + nx;
      if (seen[i] || px[i] == border) continue;
      seen[i] = 1;
      todo.push_back({nx, ny});
    }
  }
  return px;
}

TEST_F(Graphics, FillPaintsTheInsideOfAClosedOutlineOverOtherColours) {
  s.setScreenMode(7);
  s.drawCircle(160, 100, 60, 4, 1.0);
  s.drawLine(150, 90, 170, 110, 9, svc::filledBox);  // other colours inside are painted over
  s.setPixel(10, 10, 2);
  auto before = screen().pixels;
  s.fillRegion(160, 100, 4, 4);
  EXPECT_EQ(screen().pixels, referenceFill(before, 320, 0, 0, 319, 199, 160, 100, 4, 4));
  EXPECT_EQ(at(160, 100), 4);
  // The outline's top is at row 40, so row 41 is the highest inside pixel of this column and row
  // 39 lies just outside.
  EXPECT_EQ(at(160, 100 - 59), 4);
  EXPECT_EQ(at(160, 100 - 61), 0);
  EXPECT_EQ(at(10, 10), 2);
}

TEST_F(Graphics, FillStartedOnABorderPixelOrOutsidePaintsNothing) {
  s.setScreenMode(7);
  s.drawCircle(160, 100, 30, 20, 1.0);  // colour 4
  s.setViewport(0, 0, 200, 199, true);
  auto before = screen().pixels;
  // (160, 70) is the top point of the circle and has the border colour.
  s.fillRegion(160, 70, 4, 4);
  // 20 AND 15 is 4, the colour of the seed pixel, so nothing is painted. Compared unmasked, the
  // seed would not count as border and the fill would start.
  s.fillRegion(160, 70, 5, 20);  // border taken AND 15
  s.fillRegion(250, 10, 4, 4);   // seed outside the viewport
  EXPECT_EQ(screen().pixels, before);
}

TEST(Fill, MatchesTheReferenceRegionOnRandomScreens) {
  testing_support::atEverySimdLevel([&] {
    struct Case {
      int paint, border;
      double density;
      bool viewport;
    };
    const Case cases[] = {
        {4, 4, 0.40, false},  // paint = border, as both programs use it
        {4, 4, 0.25, true},   // clipped by a smaller viewport
        {2, 7, 0.40, false},  // paint differs: runs already painted must not be filled again
        {2, 7, 0.30, true},   // runs of a few pixels
        {5, 5, 0.02, false},  // runs longer than the vectors, ending inside one
        {3, 9, 0.01, true},  {6, 1, 0.0, false},  // no border at all: the whole screen
    };
    // Seeding inside the lambda gives every SIMD level the same screens.
    std::mt19937 random(7);
    for (const Case& c : cases) {
      testing_support::TestHost h;
      svc::Services g(h);
      g.startProgram();
      g.setScreenMode(7);
      std::bernoulli_distribution wall(c.density);
      std::uniform_int_distribution<int> other(0, 14);  // any colour but the border
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          int v = other(random);
          // Values from the border's upwards move up by one, so the border colour comes from walls
          // alone. With border 4, 3 stays 3, 4 becomes 5 and 14 becomes 15, which keeps the wall
          // density as stated in the case.
          g.setPixel(x, y, wall(random) ? c.border : v < c.border ? v : v + 1);
        }
      int x1 = 0, y1 = 0, x2 = 319, y2 = 199;
      if (c.viewport) {
        x1 = 40, y1 = 30, x2 = 250, y2 = 160;
        g.setViewport(x1, y1, x2, y2, true);
      }
      const int sx = 160, sy = 100;
      // Flipping the lowest bit makes a colour that differs from the border, so a wall that landed
      // on the seed cannot turn the case into an empty fill.
      g.setPixel(sx, sy, c.border ^ 1);
      // The reference takes its own copy of the pixels and must run before the real fill changes
      // them.
      auto expected =
          referenceFill(g.screen().pixels, 320, x1, y1, x2, y2, sx, sy, c.paint, c.border);
      g.fillRegion(sx, sy, c.paint, c.border);
      EXPECT_EQ(g.screen().pixels, expected) << c.paint << "/" << c.border;
    }
  });
}

TEST_F(Graphics, FillDoesNotLeakThroughDiagonalGaps) {
  s.setScreenMode(12);
  s.setViewport(0, 0, 99, 99, true);
  // The wall's pixels touch only at their corners. An 8-connected fill from the bottom left would
  // slip between (i, i) and (i + 1, i + 1) and paint the upper right half as well.
  for (int i = 0; i < 100; ++i) s.setPixel(i, i, 3);
  s.fillRegion(0, 99, 3, 3);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(at(x, y), x <= y ? 3 : 0) << x << "," << y;
  EXPECT_EQ(at(0, 100), 0);
}

TEST_F(Graphics, FillWithoutEnoughWorkingStorageIsError201) {
  s.setScreenMode(7);
  // The hook shrinks the fill's working storage, so that an ordinary fill of a blank screen runs
  // out of it.
  svc::testhooks::setFillStorage(s, 1);
  expectError(201, [&] { s.fillRegion(100, 100, 3, 3); });
}

TEST_F(Graphics, DefaultFillStorageCoversACombOfMode12) {
  testing_support::atEverySimdLevel([&] {
    // One-pixel corridors below an open top row: hundreds of short runs pending at once.
    s.setScreenMode(12);
    // From the second SIMD level on, mode 12 is already set and the switch clears nothing. Without
    // this call the screen would still be full of colour 8 from the last fill.
    s.clearScreen();
    // Walls on the odd columns leave 320 corridors at x = 0, 2 up to 638, joined only by row 0.
    // The check of (638, 479) below looks at the bottom of the last one.
    for (int x = 1; x < 640; x += 2) s.drawLine(x, 1, x, 479, 8, svc::filledBox);
    auto before = screen().pixels;
    s.fillRegion(0, 0, 8, 8);
    EXPECT_EQ(screen().pixels, referenceFill(before, 640, 0, 0, 639, 479, 0, 0, 8, 8));
    EXPECT_EQ(at(638, 479), 8);
  });
}

// ---- the console on graphics screens ----

TEST_F(Graphics, CharactersReplaceTheirCellWithGlyphAndColour0) {
  struct Case {
    int mode, cellHeight;
  };
  for (Case c : {Case{7, 8}, Case{12, 16}}) {
    testing_support::TestHost h;
    svc::Services g(h);
    g.startProgram();
    g.setScreenMode(c.mode);
    const auto& sc = g.screen();
    // The screen is filled with 6 first, so that unlit glyph pixels show whether they were really
    // set to 0 or just left alone.
    g.drawLine(0, 0, sc.width - 1, sc.height - 1, 6, svc::filledBox);
    g.setColors(13);
    g.moveCursor(2, 3);
    g.printText("g");
    for (int line = 0; line < c.cellHeight; ++line) {
      const std::uint8_t bits = c.cellHeight == 8 ? pc::kGlyphs8x8[std::size_t{'g'}][line]
                                                  : pc::kGlyphs8x16[std::size_t{'g'}][line];
      for (int b = 0; b < 8; ++b) {
        // Row 2, column 3 counts from 1, so the cell starts at x = 16 and y = one cell height. The
        // highest bit of a glyph byte is the leftmost pixel.
        const int x = 16 + b, y = c.cellHeight + line;
        EXPECT_EQ(g.pixelColor(x, y), (bits & (0x80 >> b)) ? 13 : 0) << x << "," << y;
      }
    }
    EXPECT_EQ(sc.pixels[c.cellHeight * sc.width + 24], 6);  // the next cell is untouched
    EXPECT_EQ(sc.chars[1 * sc.columns + 2], 'g');
    EXPECT_EQ(sc.chars[1 * sc.columns + 3], 0);
  }
}

TEST_F(Graphics, ScrollMovesTheWindowPixelsUpOneCell) {
  s.setScreenMode(12);
  s.setColors(14, 3);
  // A pattern that tells every pixel row apart, text on the last window row and the bottom row.
  for (int y = 0; y < 480; ++y) s.drawLine(0, y, 639, y, y % 13 + 1, svc::filledBox);
  // The bottom row is printed first because `endLine` has to find the cursor on row 29, the last
  // row of the scrolling window. Row 30 lies outside the window and must stay in place.
  s.moveCursor(30, 1);
  s.printText("bottom");
  s.moveCursor(29, 1);
  s.printText("last window row");
  auto before = screen().pixels;
  s.endLine();

  // Rows 0 to 447 now hold what was in rows 16 to 463. The pattern uses colours 1 to 13, so zeros
  // in rows 448 to 463 show that the freed row was cleared and not just left behind.
  auto after = rows(0, 447);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin() + 16 * 640));
  EXPECT_EQ(rows(448, 463), std::vector<std::uint8_t>(16 * 640, 0));
  EXPECT_TRUE(
      std::equal(before.begin() + 464 * 640, before.end(), screen().pixels.begin() + 464 * 640));
  // Character codes move with the pixels: the "l" goes from index row 28 to 27, row 28 is emptied,
  // and the "b" of the bottom row stays in row 29.
  EXPECT_EQ(screen().chars[27 * 80], 'l');
  EXPECT_EQ(screen().chars[28 * 80], 0);
  EXPECT_EQ(screen().chars[29 * 80], 'b');
  EXPECT_EQ(shown(0), (Rgb{0, 42, 42}));  // the freed row shows cyan
  EXPECT_EQ(screen().cursorRow, 29);
  EXPECT_EQ(screen().cursorColumn, 1);
}

}  // namespace
