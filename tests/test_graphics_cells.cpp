// Graphics screens in terminal cells: console text found on the picture, the rows kept for it,
// the quadrant and sextant characters, partial updates in the finer cells, and the text rows
// kept as characters beside a sixel image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pc/glyphs.h"
#include "pc/render.h"
#include "platform/terminal/graphics_cells.h"
#include "platform/terminal/layout.h"
#include "platform/terminal/sixel_image.h"
#include "platform/terminal/terminal_view.h"
#include "support/screens.h"

namespace {

using platform::terminal::Cell;
using platform::terminal::CellShape;
using platform::terminal::Frame;
using platform::terminal::Rgb;

TEST(MapTextRows, KeepsEveryRowWithTextAndMergesBlankOnes) {
  struct Case {
    const char* rows;  // 'x' a row with text, '.' a blank one
    int terminalRows;
    std::vector<int> starts;
  };
  const Case cases[] = {
      // Room enough: one row each.
      {"x.x", 5, {0, 1, 2, 3}},
      // Two blank runs of 4 and 2 share the 3 rows left: 2 and 1.
      {"x....x..x", 6, {0, 1, 3, 5, 6, 8, 9}},
      // The final score screen: 13 text rows, then 17 blank ones in 12 rows.
      {"xxxxxxxxxxxxx.................", 25, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                              13, 14, 15, 17, 18, 20, 21, 22, 24, 25, 27, 28, 30}},
      // No blank row left over: the blank runs join the text row before them.
      {"x..x", 2, {0, 3, 4}},
      // More text rows than terminal rows: even scaling.
      {"xxxx", 2, {0, 2, 4}},
  };
  for (const Case& c : cases) {
    std::vector<bool> hasText;
    for (const char* p = c.rows; *p; ++p) hasText.push_back(*p == 'x');
    EXPECT_EQ(platform::terminal::mapTextRows(hasText, c.terminalRows), c.starts)
        << c.rows << " in " << c.terminalRows;
  }
}

// A graphics screen in colour 1: mode 12 (640x480, 80x30 characters of 8x16) or 7 (320x200,
// 40x25 of 8x8).
pc::Screen graphicsScreen(int mode) {
  pc::Screen s = testing_support::startScreen(mode);
  std::fill(s.pixels.begin(), s.pixels.end(), 1);
  for (int i = 0; i < 16; ++i) s.palette[i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 64; ++i) {
    s.dac[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(63 - i), 7};
  }
  return s;
}

// The glyph of `ch` in the screen's font drawn in colour 14 from pixel (x, y) on.
void drawGlyph(pc::Screen& s, std::uint8_t ch, int x, int y) {
  const std::uint8_t* glyph = s.cellHeight == 16 ? pc::kGlyphs8x16[ch] : pc::kGlyphs8x8[ch];
  for (int line = 0; line < s.cellHeight; ++line) {
    for (int dx = 0; dx < 8; ++dx) {
      if (glyph[line] & (0x80 >> dx))
        s.pixels[static_cast<std::size_t>(y + line) * s.width + x + dx] = 14;
    }
  }
}

// A 640x480 screen with character `ch` written at cell (row, column).
pc::Screen screenWithChar(std::uint8_t ch, int row, int column) {
  pc::Screen s = graphicsScreen(12);
  drawGlyph(s, ch, column * 8, row * 16);
  s.chars[static_cast<std::size_t>(row) * 80 + column] = ch;
  return s;
}

TEST(FindShownText, OnlyCharactersThePictureStillShows) {
  std::vector<platform::terminal::ShownChar> text;
  pc::Picture p;

  pc::Screen s = screenWithChar('A', 12, 3);
  pc::renderPicture(s, true, true, p);
  ASSERT_TRUE(platform::terminal::findShownText(s, p, text));
  const auto& a = text[12 * 80 + 3];
  EXPECT_EQ(a.ch, 'A');
  EXPECT_EQ(a.fg, platform::terminal::toRgb(p.colours[14]));
  EXPECT_EQ(a.bg, platform::terminal::toRgb(p.colours[1]));

  // One pixel drawn over the glyph, a blank glyph, ink in the paper's colour: nothing.
  s.pixels[static_cast<std::size_t>(12 * 16 + 5) * 640 + 3 * 8 + 7] = 9;
  pc::renderPicture(s, true, true, p);
  EXPECT_FALSE(platform::terminal::findShownText(s, p, text));
  s = screenWithChar(' ', 0, 0);
  pc::renderPicture(s, true, true, p);
  EXPECT_FALSE(platform::terminal::findShownText(s, p, text));
  s = screenWithChar('B', 0, 0);
  s.dac[14] = s.dac[1];
  pc::renderPicture(s, true, true, p);
  EXPECT_FALSE(platform::terminal::findShownText(s, p, text));
}

TEST(ComposeGraphics, TextOverTheBlocksOnTheCharacterGrid) {
  pc::Picture p;
  pc::Screen s = screenWithChar('Z', 29, 79);
  pc::renderPicture(s, true, true, p);
  // 80x25: the last row of text keeps a row of its own, the blank ones above share the rest.
  Frame f;
  f.columns = 80;
  f.rows = 25;
  platform::terminal::Composer composer;
  composer.compose(s, p, nullptr, CellShape::HalfBlocks, f);
  EXPECT_EQ(f.at(24, 79).ch, U'Z');
  // Blocks of one colour are spaces in it.
  const Rgb paper = platform::terminal::toRgb(p.colours[1]);
  EXPECT_EQ(f.at(24, 78), (Cell{U' ', paper, paper}));
  // Wider and taller: one cell a character cell, centred.
  f.columns = 100;
  f.rows = 40;
  composer.compose(s, p, nullptr, CellShape::Sextants, f);
  EXPECT_EQ(f.at(5 + 29, 10 + 79).ch, U'Z');
  EXPECT_EQ(f.at(5 + 29, 10 + 78).ch, U' ');
}

// The last 8x16 character cell of a 640x480 screen in colour 4.
void paintWideCorner(pc::Screen& s) {
  for (int y = 464; y < 480; ++y) {
    for (int x = 632; x < 640; ++x) s.pixels[static_cast<std::size_t>(y) * 640 + x] = 4;
  }
}

// The 640x480 screen keeps its character grid while text comes and goes (a shower of circles,
// then the final words over it): the grid's last cell shows the last character cell throughout.
TEST(ComposeGraphics, AWideScreenKeepsItsGridAsTextComesAndGoes) {
  pc::Screen s = graphicsScreen(12);
  paintWideCorner(s);
  pc::Picture p;
  Frame f;
  f.columns = 80;
  f.rows = 25;
  platform::terminal::Composer composer;
  for (const bool text : {false, true, false}) {
    if (text) {
      drawGlyph(s, 'Z', 0, 0);
      s.chars[0] = 'Z';
    } else {
      std::fill(s.pixels.begin(), s.pixels.begin() + 640 * 16, std::uint8_t{1});
      s.chars[0] = 0;
    }
    pc::renderPicture(s, true, true, p);
    composer.compose(s, p, nullptr, CellShape::HalfBlocks, f);
    SCOPED_TRACE(text ? "with text" : "without text");
    EXPECT_EQ(f.at(24, 79).bg, platform::terminal::toRgb(p.colours[4]));
    EXPECT_EQ(f.at(0, 0).ch == U'Z', text);
  }
}

// A frame of `columns` x `rows` cells of `cellWidth` x `cellHeight` pixels.
Frame cellsOf(int columns, int rows, int cellWidth, int cellHeight) {
  Frame f;
  f.columns = columns;
  f.rows = rows;
  f.cellWidth = cellWidth;
  f.cellHeight = cellHeight;
  return f;
}

// For sixel, the grid is used where the whole image would be drawn at under 3/4 of its pixels,
// with the cells' size known; the image then takes the rows without characters, and a row of
// one colour stays in cells.
TEST(ComposeGraphics, SixelLeavesTextRowsToTheCharacters) {
  pc::Screen s = graphicsScreen(12);
  // A character on each of rows 0..12, as the final score screen has them; stripes over rows
  // 20..29, the rest in colour 1.
  for (int row = 0; row <= 12; ++row) {
    drawGlyph(s, 'A', 8 * 5, 16 * row);
    s.chars[row * 80 + 5] = 'A';
  }
  for (int y = 16 * 20; y < 480; ++y) {
    for (int x = 0; x < 640; x += 3) s.pixels[static_cast<std::size_t>(y) * 640 + x] = 2;
  }
  pc::Picture p;
  pc::renderPicture(s, true, true, p);
  struct Case {
    Frame frame;
    bool grid;
  };
  const Case cases[] = {
      {cellsOf(80, 24, 6, 13), true},     // the whole image would be 398x298
      {cellsOf(80, 25, 7, 14), true},     // 448x336
      {cellsOf(80, 24, 10, 22), false},   // 674x505, a little over the picture's size
      {cellsOf(200, 60, 10, 20), false},  // 1280x960: twice the picture
      {cellsOf(80, 24, 0, 0), false},     // cells of unknown size: the picture's own
      {cellsOf(80, 24, 1, 2730), false},  // claimed cells: a grid image past twice the picture
  };
  for (Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame.columns << "x" << c.frame.rows << " cells of "
                                    << c.frame.cellWidth << "x" << c.frame.cellHeight);
    platform::terminal::Composer composer;
    composer.setSixel(true);
    composer.compose(s, p, nullptr, CellShape::HalfBlocks, c.frame);
    const platform::terminal::SixelRows* rows = composer.sixelRows();
    ASSERT_EQ(rows != nullptr, c.grid);
    const Rgb border = platform::terminal::toRgb(p.border);
    if (!rows) {
      for (const Cell& cell : c.frame.cells) ASSERT_EQ(cell, (Cell{U' ', border, border}));
      continue;
    }
    // The 13 text rows one a row, the 17 blank ones in the 11 left (rows 20..29 from row 18
    // on); the image may cover all but the frame's last row.
    EXPECT_EQ(rows->top, 0);
    EXPECT_EQ(rows->columns, 80);
    const int imageRows = c.frame.rows - 1;
    ASSERT_EQ(rows->image.size(), static_cast<std::size_t>(imageRows));
    ASSERT_EQ(rows->starts.size(), static_cast<std::size_t>(imageRows) + 1);
    const int firstStriped = 18;
    for (int i = 0; i < imageRows; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows->image[i], i >= firstStriped);
      if (i <= 13) {
        EXPECT_EQ(rows->starts[i], 16 * i);
      }
      if (i >= firstStriped) {
        EXPECT_EQ(c.frame.at(i, 40), (Cell{U' ', border, border}));
      }
    }
    EXPECT_EQ(c.frame.at(12, 5).ch, U'A');
  }
}

// The view sends the image for the rows without characters only; a row that turns to text is
// drawn as characters over the image, and sent as image again once its text goes.
TEST(TerminalView, SixelRowsAndTextRowsTakeTurns) {
  pc::Screen s = graphicsScreen(12);
  for (int y = 0; y < 480; ++y) {
    for (int x = y % 3; x < 640; x += 3) s.pixels[static_cast<std::size_t>(y) * 640 + x] = 2;
  }
  const pc::Screen stripes = s;
  // A row for each character row and one more, of 5x12 pixels: one image row a character row.
  const platform::terminal::Layout layout = platform::terminal::layoutTerminal(80, 31, 400, 372);
  platform::terminal::TerminalView view(platform::terminal::ColourMode::TrueColour, false);
  view.setGraphics(true, CellShape::HalfBlocks);
  // The raster attributes of each image sent, after the cursor move placing it: row, height.
  auto images = [](const std::string& out) {
    std::vector<std::pair<int, int>> found;
    for (std::size_t at = out.find("\x1bP"); at != std::string::npos;
         at = out.find("\x1bP", at + 1)) {
      const std::size_t move = out.rfind("\x1b[", at);
      int row = 0, column = 0, pan = 0, pad = 0, w = 0, h = 0;
      EXPECT_EQ(std::sscanf(out.c_str() + move, "\x1b[%d;%dH", &row, &column), 2);
      EXPECT_EQ(std::sscanf(out.c_str() + out.find('"', at), "\"%d;%d;%d;%d", &pan, &pad, &w, &h),
                4);
      EXPECT_EQ(w, 400);
      found.emplace_back(row, h);
    }
    return found;
  };
  pc::Changes all;
  all.markEverything();
  std::string out;
  view.paint(s, all, {}, layout, out);
  EXPECT_EQ(images(out), (std::vector<std::pair<int, int>>{{1, 30 * 12}}));

  // Words on character row 0: its cells, no image.
  const std::string words = "PRESS SPACEBAR";
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (int line = 0; line < 16; ++line)
      std::fill_n(&s.pixels[static_cast<std::size_t>(line) * 640 + 8 * i], 8, std::uint8_t{1});
    drawGlyph(s, static_cast<std::uint8_t>(words[i]), 8 * static_cast<int>(i), 0);
    s.chars[i] = static_cast<std::uint8_t>(words[i]);
  }
  pc::Changes row0;
  row0.add({0, 0, 640, 16});
  out.clear();
  view.paint(s, row0, {}, layout, out);
  EXPECT_TRUE(images(out).empty());
  EXPECT_NE(out.find("PRESS"), std::string::npos) << out.substr(0, 200);

  // The words gone: the first row is image again, the others are as they were.
  s = stripes;
  out.clear();
  view.paint(s, row0, {}, layout, out);
  EXPECT_EQ(images(out), (std::vector<std::pair<int, int>>{{1, 12}}));
  EXPECT_EQ(out.find("PRESS"), std::string::npos);
}

// The 320x200 screen with `text` drawn from pixel (x, y) on.
pc::Screen narrowScreen(const std::string& text, int x, int y) {
  pc::Screen s = graphicsScreen(7);
  for (std::size_t i = 0; i < text.size(); ++i)
    drawGlyph(s, static_cast<std::uint8_t>(text[i]), x + 8 * static_cast<int>(i), y);
  return s;
}

std::string glyphText(const std::vector<platform::terminal::FoundGlyph>& found) {
  std::string text;
  for (const auto& g : found) text += static_cast<char>(g.ch);
  return text;
}

TEST(FindBandGlyphs, TextAtAnyPixelOffset) {
  pc::Picture p;
  std::vector<platform::terminal::FoundGlyph> found;
  // Shifted by 3 pixels, with a space inside: the glyphs at x = 3 + 8k.
  pc::Screen s = narrowScreen("KICKS ASS!", 43, 0);
  pc::renderPicture(s, true, true, p);
  platform::terminal::findBandGlyphs(p, 0, found);
  EXPECT_EQ(glyphText(found), "KICKSASS!");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].x, 43);
  EXPECT_EQ(found[5].x, 43 + 6 * 8);
  EXPECT_EQ(found[0].fg, platform::terminal::toRgb(p.colours[14]));
  EXPECT_EQ(found[0].bg, platform::terminal::toRgb(p.colours[1]));
  // Another band finds nothing; a band starting mid-glyph does not match the glyphs.
  platform::terminal::findBandGlyphs(p, 8, found);
  EXPECT_TRUE(found.empty());
  platform::terminal::findBandGlyphs(p, 1, found);
  EXPECT_EQ(glyphText(found).find("KICKS"), std::string::npos);

  // Ink in the paper's index but a third colour beside the glyph: that glyph is not found;
  // the offset that shows more glyphs wins over a lone one elsewhere.
  s = narrowScreen("ABCD", 5, 16);
  const pc::Screen lone = narrowScreen("Z", 200, 16);
  for (std::size_t i = 0; i < s.pixels.size(); ++i) {
    if (lone.pixels[i] == 14) s.pixels[i] = 14;
  }
  s.pixels[static_cast<std::size_t>(16 + 7) * 320 + 5 + 8 + 7] = 9;  // in B's last column
  pc::renderPicture(s, true, true, p);
  platform::terminal::findBandGlyphs(p, 16, found);
  EXPECT_EQ(glyphText(found), "ACD");
  // Out of the picture: nothing.
  platform::terminal::findBandGlyphs(p, 195, found);
  EXPECT_TRUE(found.empty());
}

// The last 4x8 pixels of a screen in colour 4: the last cell of an 80x25 grid.
void paintCorner(pc::Screen& s) {
  for (int y = 192; y < 200; ++y) {
    for (int x = 316; x < 320; ++x) s.pixels[static_cast<std::size_t>(y) * 320 + x] = 4;
  }
}

TEST(ComposeGraphics, FortyColumnsTwoCellsACharacterInOneLayout) {
  pc::Picture p;
  Frame f;
  f.columns = 80;
  f.rows = 25;
  platform::terminal::Composer composer;
  // No text yet: the picture already fills the character grid, 80 cells of 4x8 pixels.
  pc::Screen s = narrowScreen("", 0, 0);
  paintCorner(s);
  pc::renderPicture(s, true, true, p);
  composer.compose(s, p, nullptr, CellShape::HalfBlocks, f);
  const Rgb red = platform::terminal::toRgb(p.colours[4]);
  EXPECT_EQ(f.at(24, 79).bg, red);
  // Text 6 pixels off the grid: each character in the cell nearest its left edge, the next cell
  // its paper; the rest of the picture as it was.
  s = narrowScreen("HI", 8 * 10 + 6, 8 * 12);
  paintCorner(s);
  pc::renderPicture(s, true, true, p);
  pc::Changes changed;
  changed.add({86, 96, 16, 8});
  composer.compose(s, p, &changed, CellShape::Sextants, f);
  const Rgb ink = platform::terminal::toRgb(p.colours[14]),
            paper = platform::terminal::toRgb(p.colours[1]);
  EXPECT_EQ(f.at(12, 22), (Cell{U'H', ink, paper}));
  EXPECT_EQ(f.at(12, 23), (Cell{U' ', paper, paper}));
  EXPECT_EQ(f.at(12, 24), (Cell{U'I', ink, paper}));
  EXPECT_EQ(f.at(24, 79).bg, red);
  // A partial composition equals a full one.
  Frame whole = f;
  platform::terminal::Composer fresh;
  fresh.compose(s, p, nullptr, CellShape::Sextants, whole);
  EXPECT_EQ(whole.cells, f.cells);
  // Moved on by 4 pixels, changes only: the characters follow, the cell with H's first dots is
  // its paper.
  s = narrowScreen("HI", 8 * 10 + 10, 8 * 12);
  paintCorner(s);
  pc::renderPicture(s, true, true, p);
  composer.compose(s, p, &changed, CellShape::Sextants, f);
  EXPECT_EQ(f.at(12, 22), (Cell{U' ', paper, paper}));
  EXPECT_EQ(f.at(12, 23), (Cell{U'H', ink, paper}));
  EXPECT_EQ(f.at(12, 25), (Cell{U'I', ink, paper}));
}

// Where the cells hold the picture at close to its own pixels, the picture shows the text
// itself, 4:3 and as large as the cells allow, instead of 80 cells of characters.
TEST(ComposeGraphics, FortyColumnsAsThePictureWhereCellsShowItsDots) {
  pc::Screen s = narrowScreen("HI", 8 * 10, 8 * 12);
  paintCorner(s);
  pc::Picture p;
  pc::renderPicture(s, true, true, p);
  const Rgb red = platform::terminal::toRgb(p.colours[4]);
  struct Case {
    CellShape shape;
    int columns, rows;
    bool characters;  // the 80-cell character grid, else the 4:3 picture
  };
  const Case cases[] = {
      {CellShape::HalfBlocks, 80, 25, true},    {CellShape::Sextants, 80, 25, true},
      {CellShape::HalfBlocks, 160, 50, true},   {CellShape::Sextants, 160, 50, false},
      {CellShape::HalfBlocks, 320, 100, false},
  };
  for (const Case& c : cases) {
    Frame f;
    f.columns = c.columns;
    f.rows = c.rows;
    platform::terminal::Composer composer;
    composer.compose(s, p, nullptr, c.shape, f);
    bool anyChar = false;
    for (const Cell& cell : f.cells) anyChar = anyChar || cell.ch == U'H';
    EXPECT_EQ(anyChar, c.characters) << c.columns << "x" << c.rows;
    // The grid is 80 cells wide and centred, its last cell the corner's red.
    if (c.characters) {
      EXPECT_EQ(f.at((c.rows - 25) / 2 + 24, (c.columns - 80) / 2 + 79).bg, red) << c.columns;
    }
  }
}

// With the cap, a picture is drawn no larger than its pixels, centred; without, as large as
// the cells allow.
TEST(ComposeGraphics, TheDetailCapKeepsSubPixelsNoFinerThanPixels) {
  const pc::Screen s;  // no console text
  pc::Picture p;
  p.width = 320;
  p.height = 200;
  p.indices.assign(320 * 200, 1);
  p.colours[1] = {255, 255, 255};
  struct Case {
    CellShape shape;
    bool capped;
    int left, top, columns, rows;  // the cells that show the picture
  };
  const Case cases[] = {
      // 2x3 sub-pixels: 160 columns (320 across) at most, 60 rows at 4:3.
      {CellShape::Sextants, true, 80, 20, 160, 60},
      {CellShape::Sextants, false, 27, 0, 266, 100},
      // Half blocks reach the pixels' rows only at 100 rows: no change.
      {CellShape::HalfBlocks, true, 27, 0, 266, 100},
  };
  for (const Case& c : cases) {
    platform::terminal::Composer composer;
    composer.setDetailCap(c.capped);
    Frame f;
    f.columns = 320;
    f.rows = 100;
    composer.compose(s, p, nullptr, c.shape, f);
    int left = f.columns, top = f.rows, right = -1, bottom = -1;
    for (int r = 0; r < f.rows; ++r) {
      for (int col = 0; col < f.columns; ++col) {
        if (f.at(r, col).bg != 0xFFFFFF) continue;
        left = std::min(left, col);
        right = std::max(right, col);
        top = std::min(top, r);
        bottom = std::max(bottom, r);
      }
    }
    EXPECT_EQ(left, c.left) << static_cast<int>(c.shape) << " capped " << c.capped;
    EXPECT_EQ(top, c.top) << static_cast<int>(c.shape) << " capped " << c.capped;
    EXPECT_EQ(right - left + 1, c.columns) << static_cast<int>(c.shape) << " capped " << c.capped;
    EXPECT_EQ(bottom - top + 1, c.rows) << static_cast<int>(c.shape) << " capped " << c.capped;
  }
}

TEST(CellFor, TwoColoursAndTheCharacterOfTheirPattern) {
  constexpr Rgb k = 0x000000, w = 0xFFFFFF, g = 0x202020, r = 0xFF0000;
  struct Case {
    CellShape shape;
    std::vector<Rgb> colours;
    Cell want;
  };
  const Case cases[] = {
      {CellShape::HalfBlocks, {w, k}, {U'\u2580', w, k}},
      {CellShape::HalfBlocks, {k, w}, {U'\u2580', k, w}},
      {CellShape::HalfBlocks, {r, r}, {U' ', r, r}},
      // The upper left lit: the lower half block is the upper one with its colours swapped.
      {CellShape::Quadrants, {k, k, w, w}, {U'\u2580', k, w}},
      {CellShape::Quadrants, {w, k, k, w}, {U'\u259A', w, k}},
      // A third colour goes to the nearer of the two most frequent.
      {CellShape::Quadrants, {w, w, k, g}, {U'\u2580', w, k}},
      {CellShape::Quadrants, {r, r, r, r}, {U' ', r, r}},
      {CellShape::Sextants, {w, k, k, k, k, k}, {U'\U0001FB00', w, k}},
      // The left and right halves are block elements; the others skip them.
      {CellShape::Sextants, {w, k, w, k, w, k}, {U'\u258C', w, k}},
      {CellShape::Sextants, {w, k, k, w, w, k}, {U'\U0001FB17', w, k}},
      {CellShape::Sextants, {w, w, w, w, w, k}, {U'\U0001FB1D', w, k}},
      {CellShape::Sextants, {k, w, w, w, w, w}, {U'\U0001FB00', k, w}},
  };
  for (const Case& c : cases) {
    const Cell got = platform::terminal::cellFor(c.shape, c.colours.data());
    EXPECT_EQ(got, c.want) << "shape " << static_cast<int>(c.shape) << ": U+" << std::hex
                           << static_cast<std::uint32_t>(got.ch) << " " << got.fg << "/" << got.bg;
  }
}

// Composing only the cells a changed rectangle touches gives the cells of a whole composition,
// in every shape, for pictures smaller and larger than the cells.
TEST(ComposeGraphics, APartialUpdateEqualsAFullOne) {
  pc::Screen s;  // no console text: the 4:3 layout
  s.mode = 7;
  s.columns = 40;
  s.rows = 25;
  std::mt19937 random(11);
  const pc::Rect changes[] = {
      {0, 0, 1, 1}, {100, 50, 7, 3}, {0, 0, 640, 480}, {317, 197, 3, 3}, {5, 150, 300, 1}};
  for (CellShape shape : {CellShape::Quadrants, CellShape::Sextants, CellShape::HalfBlocks}) {
    for (auto [width, height] : {std::pair{320, 200}, {640, 480}}) {
      for (auto [columns, rows] : {std::pair{80, 25}, {37, 13}, {200, 60}, {400, 150}}) {
        pc::Picture p;
        p.width = width;
        p.height = height;
        p.indices.resize(static_cast<std::size_t>(width) * height);
        for (auto& i : p.indices) i = static_cast<std::uint8_t>(random() % 3);
        for (int i = 0; i < 16; ++i) p.colours[i] = {static_cast<std::uint8_t>(i * 15), 0, 0};
        Frame partial, full;
        partial.columns = full.columns = columns;
        partial.rows = full.rows = rows;
        platform::terminal::Composer partialComposer, fullComposer;
        partialComposer.compose(s, p, nullptr, shape, partial);
        for (pc::Rect r : changes) {
          r.w = std::min(r.w, width - r.x);
          r.h = std::min(r.h, height - r.y);
          for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x)
              p.indices[static_cast<std::size_t>(y) * width + x] =
                  static_cast<std::uint8_t>(3 + random() % 13);
          }
          pc::Changes changed;
          changed.add(r);
          partialComposer.compose(s, p, &changed, shape, partial);
          fullComposer.compose(s, p, nullptr, shape, full);
          ASSERT_TRUE(partial.cells == full.cells)
              << "shape " << static_cast<int>(shape) << ", " << width << "x" << height << " in "
              << columns << "x" << rows << ", change at " << r.x << "," << r.y << " " << r.w << "x"
              << r.h;
        }
      }
    }
  }
}

// After a whole image only the cell rows that changed are sent, each placed on its row.
TEST(SixelScreen, SendsOnlyTheChangedCellRows) {
  pc::Picture p;
  p.width = 320;
  p.height = 200;
  p.indices.resize(320 * 200);
  std::mt19937 random(5);
  for (auto& i : p.indices) i = static_cast<std::uint8_t>(random() % 16);
  for (int i = 0; i < 16; ++i) p.colours[i] = {static_cast<std::uint8_t>(i * 15), 0, 0};
  const platform::terminal::SixelPlace place{320, 240, 2, 5};
  platform::terminal::SixelScreen shown;
  std::string whole, out;
  ASSERT_TRUE(shown.append(p, place, 20, whole));
  EXPECT_EQ(whole.rfind("\x1b[3;6H", 0), 0u);
  ASSERT_TRUE(shown.append(p, place, 20, out));
  EXPECT_EQ(out, "");

  // A pixel at picture row 150: scaled row 180, the tenth cell row of 20 pixels.
  p.indices[150 * 320 + 7] ^= 8;
  ASSERT_TRUE(shown.append(p, place, 20, out));
  EXPECT_EQ(out.rfind("\x1b[12;6H\x1bP", 0), 0u) << out.substr(0, 20);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\x1b'), 3);  // the move, DCS and ST
  EXPECT_LT(out.size() * 5, whole.size());

  // Cells of 22 and 13 pixel rows (mlterm's 10x22, xterm's 6x13): a band sent for one changed
  // cell row ends on that row's boundary, or at the image's end.
  for (const int cellHeight : {22, 13}) {
    platform::terminal::SixelScreen cells;
    out.clear();
    ASSERT_TRUE(cells.append(p, place, cellHeight, out));
    for (const int row : {0, 3, 150, 199}) {
      p.indices[row * 320 + 9] ^= 2;
      out.clear();
      ASSERT_TRUE(cells.append(p, place, cellHeight, out));
      // The raster attributes: "1;1;width;height.
      const std::size_t at = out.find('"');
      ASSERT_NE(at, std::string::npos);
      int pan = 0, pad = 0, w = 0, h = 0;
      ASSERT_EQ(std::sscanf(out.c_str() + at, "\"%d;%d;%d;%d", &pan, &pad, &w, &h), 4);
      const int first = (row * 240 / 200) / cellHeight;  // the changed cell row
      SCOPED_TRACE(testing::Message() << cellHeight << "-pixel cells, picture row " << row);
      EXPECT_EQ(w, 320);
      EXPECT_TRUE(h == cellHeight || first * cellHeight + h == 240) << h;
    }
  }

  // Other colours, an unknown cell height, a new place: the whole image.
  for (int variant = 0; variant < 3; ++variant) {
    p.indices[150 * 320 + 7] ^= 4;
    platform::terminal::SixelPlace moved = place;
    if (variant == 0) p.colours[1] = {1, 2, 3};
    if (variant == 2) moved.row = 1;
    out.clear();
    ASSERT_TRUE(shown.append(p, moved, variant == 1 ? 0 : 20, out));
    EXPECT_GT(out.size() * 2, whole.size()) << "variant " << variant;
  }
}

}  // namespace
