#pragma once
// What the terminal should show: a grid of character cells, each a Unicode character with a
// 24-bit foreground and background, and where the cursor is.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/host.h"
#include "pc/render.h"
#include "pc/screen.h"

namespace platform::terminal {

using Rgb = std::uint32_t;  // 0xRRGGBB

inline Rgb toRgb(const std::array<std::uint8_t, 3>& c) {
  return (Rgb{c[0]} << 16) | (Rgb{c[1]} << 8) | c[2];
}
inline int red(Rgb c) {
  return static_cast<int>((c >> 16) & 255);
}
inline int green(Rgb c) {
  return static_cast<int>((c >> 8) & 255);
}
inline int blue(Rgb c) {
  return static_cast<int>(c & 255);
}
// How far apart two colours look: the square of their distance in RGB.
inline int colourDistance(Rgb a, Rgb b) {
  const int dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
  return dr * dr + dg * dg + db * db;
}

struct Cell {
  char32_t ch = U' ';
  Rgb fg = 0, bg = 0;
  bool operator==(const Cell&) const = default;
};

struct Frame {
  int columns = 0, rows = 0;
  std::vector<Cell> cells;  // rows x columns, row-major
  // The pixels of one terminal cell as the terminal reports them; 0 when not known (taken as
  // twice as tall as wide).
  int cellWidth = 0, cellHeight = 0;
  bool cursorShown = false;
  int cursorRow = 0, cursorColumn = 0;  // 0-based terminal cell
  // The cells show a picture in block characters: each may be drawn as the block of its other
  // sub-pixels in swapped colours, which looks the same (text to read or copy may not).
  bool swappable = false;

  void reset(int columnCount, int rowCount, Rgb fill);
  Cell& at(int row, int column) { return cells[static_cast<std::size_t>(row) * columns + column]; }
  const Cell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row) * columns + column];
  }
};

// The upper half block: foreground is the cell's upper half, background its lower half.
inline constexpr char32_t kUpperHalf = U'\u2580';
inline constexpr char32_t kFullBlock = U'\u2588';

// Where a 4:3 picture goes in a terminal of `columns` x `rows` cells of cellWidth x cellHeight
// pixels (0: not known, taken as 1x2) when each cell shows two picture rows: `width` cells by
// `halfRows` picture rows (the last cell row may be half used), placed from cell (top, left).
struct BlockArea {
  int left = 0, top = 0, width = 0, halfRows = 0;
};
BlockArea fitBlocks(int columns, int rows, int cellWidth = 0, int cellHeight = 0);

// Scales a picture down to width x height by taking, for each output pixel, the colour that
// covers most of its source rectangle (indices showing the same colour count together; a tie
// goes to the lowest index). Out: width x height colours, row-major.
void downscaleMajority(const pc::Picture& picture, int width, int height, std::vector<Rgb>& out);
// The same for the output pixels from (x0, y0) up to (x1, y1) only, with output row j covering the
// source rows from rowStarts[j] up to rowStarts[j + 1] (at least one row): rowStarts holds height +
// 1 rising entries. `out` must hold width x height colours already, the others are left as they
// are.
void downscaleMajorityRows(const pc::Picture& picture, int width, const std::vector<int>& rowStarts,
                           int x0, int y0, int x1, int y1, std::vector<Rgb>& out);

// The text screen in the middle of the terminal, border colour around it. Blinking characters
// in their hidden phase show their background colour only. A terminal with fewer rows than the
// screen shows every row with text and the cursor's row, and leaves out the lowest of the others
// (each joins the row above it).
void composeText(const pc::Screen& screen, bool blinkVisible, Frame& frame);
// Border colour everywhere, for a picture that is drawn over the cells some other way.
void composeBorder(const pc::Picture& picture, Frame& frame);

}  // namespace platform::terminal
