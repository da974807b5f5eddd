#include "platform/terminal/frame.h"

#include <algorithm>
#include <array>

#include "pc/cp437.h"
#include "platform/terminal/graphics_cells.h"

namespace platform::terminal {

void Frame::reset(int columnCount, int rowCount, Rgb fill) {
  columns = std::max(columnCount, 0);
  rows = std::max(rowCount, 0);
  cells.assign(static_cast<std::size_t>(columns) * rows, Cell{U' ', fill, fill});
  cursorShown = false;
  cursorRow = cursorColumn = 0;
  swappable = false;
}

BlockArea fitBlocks(int columns, int rows, int cellWidth, int cellHeight) {
  BlockArea area;
  if (columns <= 0 || rows <= 0) return area;
  // A half cell is cellWidth x cellHeight / 2 pixels: about square when the size is not known.
  const long w = cellWidth > 0 && cellHeight > 0 ? cellWidth : 1;
  const long h = cellWidth > 0 && cellHeight > 0 ? cellHeight : 2;
  area.width = static_cast<int>(std::min<long>(columns, rows * 4L * h / (3 * w)));
  area.halfRows =
      static_cast<int>(std::min<long>(rows * 2L, (area.width * 6L * w + 2 * h) / (4 * h)));
  area.left = (columns - area.width) / 2;
  area.top = (rows - (area.halfRows + 1) / 2) / 2;
  return area;
}

void downscaleMajority(const pc::Picture& picture, int width, int height, std::vector<Rgb>& out) {
  out.assign(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0);
  if (height <= 0 || picture.height <= 0) return;
  std::vector<int> rowStarts(static_cast<std::size_t>(height) + 1);
  for (int j = 0; j <= height; ++j)
    rowStarts[j] = static_cast<int>(static_cast<long>(j) * picture.height / height);
  downscaleMajorityRows(picture, width, rowStarts, 0, 0, width, height, out);
}

void downscaleMajorityRows(const pc::Picture& picture, int width, const std::vector<int>& rowStarts,
                           int x0, int y0, int x1, int y1, std::vector<Rgb>& out) {
  const int sw = picture.width, sh = picture.height;
  const int height = static_cast<int>(rowStarts.size()) - 1;
  if (width <= 0 || height <= 0 || sw <= 0 || sh <= 0 ||
      picture.indices.size() < static_cast<std::size_t>(sw) * sh ||
      out.size() < static_cast<std::size_t>(width) * height)
    return;
  x0 = std::clamp(x0, 0, width);
  x1 = std::clamp(x1, x0, width);
  y0 = std::clamp(y0, 0, height);
  y1 = std::clamp(y1, y0, height);
  const int colours = picture.colourCount > 16 ? 256 : 16;
  const std::uint8_t mask = static_cast<std::uint8_t>(colours - 1);
  std::array<Rgb, 256> colour;
  // group[i]: the lowest index showing the same colour as i.
  std::array<int, 256> group;
  for (int i = 0; i < colours; ++i) {
    colour[i] = toRgb(picture.colours[i]);
    group[i] = i;
    for (int j = 0; j < i; ++j) {
      if (colour[j] == colour[i]) {
        group[i] = j;
        break;
      }
    }
  }
  std::array<int, 256> count{};
  std::vector<int> seen;  // the groups counted in the current cell
  seen.reserve(256);
  // The source columns of each output column.
  std::vector<int> columnStarts(static_cast<std::size_t>(x1 - x0) + 1);
  for (int i = x0; i <= x1; ++i)
    columnStarts[i - x0] = static_cast<int>(static_cast<long>(i) * sw / width);
  for (int j = y0; j < y1; ++j) {
    const int ya = std::clamp(rowStarts[j], 0, sh - 1);
    const int yb = std::clamp(rowStarts[j + 1], ya + 1, sh);
    Rgb* line = &out[static_cast<std::size_t>(j) * width];
    for (int i = x0; i < x1; ++i) {
      const int xa = columnStarts[i - x0];
      const int xb = std::max(columnStarts[i - x0 + 1], xa + 1);
      const std::uint8_t* first = &picture.indices[static_cast<std::size_t>(ya) * sw];
      if ((xb - xa) * (yb - ya) <= 2) {
        // One pixel (1:1 and enlarging), or two: the one of the lower group where they differ.
        const int a = group[first[xa] & mask];
        const int b = xb - xa == 2   ? group[first[xa + 1] & mask]
                      : yb - ya == 2 ? group[first[sw + xa] & mask]
                                     : a;
        line[i] = colour[std::min(a, b)];
        continue;
      }
      for (int y = ya; y < yb; ++y) {
        const std::uint8_t* row = first + static_cast<std::size_t>(y - ya) * sw;
        for (int x = xa; x < xb; ++x) {
          const int g = group[row[x] & mask];
          if (count[g]++ == 0) seen.push_back(g);
        }
      }
      // The most frequent, the lowest index among equals; the counts emptied for the next.
      std::sort(seen.begin(), seen.end());
      int best = seen.front();
      for (int k : seen)
        if (count[k] > count[best]) best = k;
      for (int k : seen) count[k] = 0;
      seen.clear();
      line[i] = colour[best];
    }
  }
}

void composeText(const pc::Screen& screen, bool blinkVisible, Frame& frame) {
  std::array<Rgb, 16> colour;
  for (int i = 0; i < 16; ++i) colour[i] = toRgb(pc::dacColour(screen, screen.palette[i]));
  frame.reset(frame.columns, frame.rows, toRgb(pc::dacColour(screen, screen.palette[16])));
  // Fewer terminal rows than the screen has: rows without text (and not the cursor's) merged.
  std::vector<int> starts;
  if (frame.rows < screen.rows) {
    std::vector<bool> hasText(static_cast<std::size_t>(std::max(screen.rows, 0)), false);
    for (int row = 0; row < screen.rows; ++row) {
      for (int column = 0; column < screen.columns && !hasText[row]; ++column) {
        const std::size_t cell = static_cast<std::size_t>(row) * screen.columns + column;
        const std::uint8_t ch = cell < screen.chars.size() ? screen.chars[cell] : 0;
        hasText[row] = ch != 0 && ch != ' ' && ch != 255;
      }
    }
    if (screen.cursorShown && screen.cursorRow >= 1 && screen.cursorRow <= screen.rows)
      hasText[screen.cursorRow - 1] = true;
    // The lowest rows without text go first, so that a row appearing or emptying elsewhere
    // (an animation, a scroll) moves none of the others.
    for (int row = 0; row <= screen.rows; ++row) starts.push_back(row);
    for (int row = screen.rows - 1; row >= 0 && static_cast<int>(starts.size()) - 1 > frame.rows;
         --row) {
      if (!hasText[row]) starts.erase(starts.begin() + row);
    }
    // More rows with text than the terminal has: merged evenly, some are lost.
    if (static_cast<int>(starts.size()) - 1 > frame.rows) starts = mapTextRows(hasText, frame.rows);
  } else {
    for (int row = 0; row <= screen.rows; ++row) starts.push_back(row);
  }
  const int shownRows = static_cast<int>(starts.size()) - 1;
  const int left = std::max(0, (frame.columns - screen.columns) / 2);
  const int top = std::max(0, (frame.rows - shownRows) / 2);
  for (int i = 0; i < shownRows && top + i < frame.rows; ++i) {
    const int row = starts[i];
    for (int column = 0; column < screen.columns && left + column < frame.columns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * screen.columns + column;
      const std::uint8_t ch = cell < screen.chars.size() ? screen.chars[cell] : 0;
      const std::uint8_t attr = cell < screen.attrs.size() ? screen.attrs[cell] : 0;
      Cell& out = frame.at(top + i, left + column);
      out.ch = pc::cp437ToUnicode(ch);
      out.bg = colour[(attr >> 4) & 7];
      out.fg = (attr & 0x80) && !blinkVisible ? out.bg : colour[attr & 15];
    }
  }
  if (screen.cursorShown) {
    // Column 0 is the pending wrap after the last column.
    const int column = screen.cursorColumn == 0 ? screen.columns : screen.cursorColumn;
    // The terminal row that shows the cursor's screen row.
    int shown = 0;
    while (shown + 1 < shownRows && starts[shown + 1] <= screen.cursorRow - 1) ++shown;
    frame.cursorShown = true;
    frame.cursorRow = std::clamp(top + shown, 0, std::max(frame.rows - 1, 0));
    frame.cursorColumn = std::clamp(left + column - 1, 0, std::max(frame.columns - 1, 0));
  }
}

void composeBorder(const pc::Picture& picture, Frame& frame) {
  frame.reset(frame.columns, frame.rows, toRgb(picture.border));
}

}  // namespace platform::terminal
