#pragma once
// Where the host draws in a terminal of whatever size it reports. The cells drawn are at most
// kMaxColumns x kMaxRows, centred, so that a player's window size cannot set the memory and the
// processor time the host spends: 320x100 half-block cells take 16 times the cells of 80x25 and
// show a 4:3 picture 266 cells wide and 200 half-block rows high (a 320x200 picture at its full
// height, a 640x480 one at a little under half its size). A sixel image is 4:3, as large as the
// drawn cells above their last row hold but at most twice the picture's width (640x480 for a
// 320x200 picture), centred in the drawn cells.
namespace platform::terminal {

// The smallest terminal that shows every row with text of every screen: 80 columns, and 24 rows
// since rows without text are merged (a text screen's last row stays blank while it scrolls).
inline constexpr int kNeedColumns = 80, kNeedRows = 24;
inline constexpr int kMaxColumns = 320, kMaxRows = 100;
inline constexpr int kMaxSixelScale = 2;

struct Layout {
  int columns = 0, rows = 0;          // the terminal's size in cells
  bool tooSmall = false;              // smaller than kNeedColumns x kNeedRows
  int top = 0, left = 0;              // the first drawn cell, 0-based
  int drawRows = 0, drawColumns = 0;  // the cells drawn
  int cellWidth = 0, cellHeight = 0;  // pixels of one cell; 0 when not known
};

// The layout for a terminal's answer to the window size query (any values).
Layout layoutTerminal(int columns, int rows, int pixelWidth, int pixelHeight);

// The sixel image of a picture `pictureWidth` wide: its size in pixels and the 0-based cell of
// its top left corner, kept off the drawn cells' last row (which could scroll).
struct SixelPlace {
  int width = 0, height = 0, row = 0, column = 0;
};
SixelPlace placeSixel(const Layout& layout, int pictureWidth);

}  // namespace platform::terminal
