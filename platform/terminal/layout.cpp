/*
 * Turns a terminal's reported size into a capped, centred drawing area, from which placeSixel then
 * sizes and centres a 4:3 image; a cell size of 0 tells it the pixels are unknown.
 */
#include "platform/terminal/layout.h"

#include <algorithm>

namespace platform::terminal {

Layout layoutTerminal(int columns, int rows, int pixelWidth, int pixelHeight) {
  Layout l;
  if (columns <= 0 || rows <= 0) {
    // No size known: the PC's own.
    columns = 80;
    rows = 25;
    pixelWidth = pixelHeight = 0;
  }
  l.columns = columns;
  l.rows = rows;
  l.tooSmall = columns < kNeedColumns || rows < kNeedRows;
  l.drawColumns = std::min(columns, kMaxColumns);
  l.drawRows = std::min(rows, kMaxRows);
  l.left = (columns - l.drawColumns) / 2;
  l.top = (rows - l.drawRows) / 2;
  if (pixelWidth > 0 && pixelHeight > 0) {
    // Divided by the full size, not the drawn one, since the pixels span the whole terminal; at
    // least 1, as 0 means unknown.
    l.cellWidth = std::max(1, pixelWidth / columns);
    l.cellHeight = std::max(1, pixelHeight / rows);
  }
  return l;
}

SixelPlace placeSixel(const Layout& l, int pictureWidth) {
  SixelPlace s;
  const int most = std::max(pictureWidth, 4) * kMaxSixelScale;
  if (l.cellWidth > 0 && l.cellHeight > 0) {
    const long width = static_cast<long>(l.drawColumns) * l.cellWidth;
    const long height = static_cast<long>(std::max(l.drawRows - 1, 1)) * l.cellHeight;
    // For 80x25 cells of 8x16 and a picture 320 wide: min(640, 384 * 4 / 3 = 512, 640) = 512, so
    // 384 high, starting at column 8.
    s.width = static_cast<int>(std::min({width, height * 4 / 3, static_cast<long>(most)}));
  } else {
    // Cells of unknown size: the picture's own width.
    s.width = std::max(pictureWidth, 4);
  }
  s.width = std::max(s.width, 4);
  s.height = s.width * 3 / 4;
  s.row = l.top;
  s.column = l.left;
  if (l.cellWidth > 0 && l.cellHeight > 0) {
    s.column += std::max(0, (l.drawColumns - s.width / l.cellWidth) / 2);
    s.row += std::max(0, (l.drawRows - 1 - s.height / l.cellHeight) / 2);
  }
  return s;
}

}  // namespace platform::terminal
