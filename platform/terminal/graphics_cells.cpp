#include "platform/terminal/graphics_cells.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/cp437.h"
#include "pc/glyphs.h"
#include "platform/terminal/layout.h"

namespace platform::terminal {

namespace {

// How a shape draws a cell, as block-drawing tables do: its sub-pixels across and down, and
// the character for each set of lit sub-pixels (bit i for sub-pixel i, row by row), drawn in
// the foreground over the background.
struct Blitter {
  int across, down;
  std::array<char32_t, 64> glyphs;
};

// Sextant characters: U+1FB00 on lists the patterns 1..62 in order without the left and right
// halves (21 and 42), which are the block elements' own.
constexpr std::array<char32_t, 64> sextantGlyphs() {
  std::array<char32_t, 64> glyphs{};
  glyphs[0] = U' ';
  for (int bits = 1; bits < 63; ++bits)
    glyphs[bits] =
        static_cast<char32_t>(0x1FB00 + bits - 1 - (bits > 21 ? 1 : 0) - (bits > 42 ? 1 : 0));
  glyphs[21] = U'\u258C';
  glyphs[42] = U'\u2590';
  glyphs[63] = U'\u2588';
  return glyphs;
}

constexpr Blitter kHalfBlocks{1, 2, {U' ', kUpperHalf, U'\u2584', U'\u2588'}};
// Bit 0 upper left, 1 upper right, 2 lower left, 3 lower right.
constexpr Blitter kQuadrants{
    2,
    2,
    {U' ', U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B', U'\u2597',
     U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'}};
constexpr Blitter kSextants{2, 3, sextantGlyphs()};

// For the characters from `first` on: the character of the same shape with the other sub-pixels
// lit, 0 for none.
template <std::size_t N>
constexpr std::array<char32_t, N> swappedFrom(char32_t first) {
  std::array<char32_t, N> swapped{};
  for (const Blitter* b : {&kHalfBlocks, &kQuadrants, &kSextants}) {
    const int all = (1 << (b->across * b->down)) - 1;
    for (int bits = 0; bits <= all; ++bits) {
      const char32_t ch = b->glyphs[bits];
      if (ch >= first && ch < first + N) swapped[ch - first] = b->glyphs[all ^ bits];
    }
  }
  return swapped;
}
constexpr char32_t kBlockElements = 0x2580, kSextantsFirst = 0x1FB00;
constexpr auto kSwappedElements = swappedFrom<32>(kBlockElements);
constexpr auto kSwappedSextants = swappedFrom<60>(kSextantsFirst);

const Blitter& blitter(CellShape shape) {
  switch (shape) {
    case CellShape::HalfBlocks:
      break;
    case CellShape::Quadrants:
      return kQuadrants;
    case CellShape::Sextants:
      return kSextants;
  }
  return kHalfBlocks;
}

// The sub-pixels of the cell at (row, column) of a `subColumns` wide image into `cell`; those
// at or below sub-row `subRows` show `border`.
void gather(const std::vector<Rgb>& image, int subColumns, int subRows, const Blitter& s, int row,
            int column, Rgb border, Rgb* cell) {
  for (int y = 0; y < s.down; ++y) {
    const int sy = row * s.down + y;
    for (int x = 0; x < s.across; ++x) {
      cell[y * s.across + x] =
          sy < subRows ? image[static_cast<std::size_t>(sy) * subColumns + column * s.across + x]
                       : border;
    }
  }
}

// Whether pixel rows y0 up to y1 of the picture are all of one colour index.
bool oneIndex(const pc::Picture& picture, int y0, int y1) {
  const std::size_t w = static_cast<std::size_t>(picture.width);
  if (y0 >= y1 || w == 0 || picture.indices.size() < w * static_cast<std::size_t>(y1)) return false;
  const std::uint8_t* first = &picture.indices[w * y0];
  if (std::count(first, first + w, first[0]) != static_cast<std::ptrdiff_t>(w)) return false;
  for (int y = y0 + 1; y < y1; ++y) {
    if (std::memcmp(first, &picture.indices[w * y], w) != 0) return false;
  }
  return true;
}

// The printable ASCII glyphs of the 8x8 font by their dots (64 bits, row by row), sorted.
struct GlyphKey {
  std::uint64_t dots;
  std::uint8_t ch;
};
const std::vector<GlyphKey>& asciiGlyphs() {
  static const std::vector<GlyphKey> keys = [] {
    std::vector<GlyphKey> k;
    for (int ch = 0x21; ch < 0x7F; ++ch) {
      std::uint64_t dots = 0;
      for (int line = 0; line < 8; ++line) dots = (dots << 8) | pc::kGlyphs8x8[ch][line];
      k.push_back({dots, static_cast<std::uint8_t>(ch)});
    }
    std::stable_sort(k.begin(), k.end(),
                     [](const GlyphKey& a, const GlyphKey& b) { return a.dots < b.dots; });
    return k;
  }();
  return keys;
}

std::uint8_t glyphWithDots(std::uint64_t dots) {
  const auto& keys = asciiGlyphs();
  const auto at = std::lower_bound(keys.begin(), keys.end(), dots,
                                   [](const GlyphKey& k, std::uint64_t d) { return k.dots < d; });
  return at != keys.end() && at->dots == dots ? at->ch : 0;
}

// For the lines set in a column's byte (bit i line i), the dots of column 0 of an 8x8 window in
// the glyph layout (line 0 the highest byte, column 0 each byte's highest bit).
constexpr std::array<std::uint64_t, 256> kSpread = [] {
  std::array<std::uint64_t, 256> spread{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int line = 0; line < 8; ++line) {
      if (bits & (1 << line)) spread[bits] |= std::uint64_t{1} << (8 * (7 - line) + 7);
    }
  }
  return spread;
}();

// Finds glyphs along the bands of one picture: its colour indices, those showing the same colour
// taken as one.
class BandMatcher {
 public:
  explicit BandMatcher(const pc::Picture& picture) : picture_(picture) {
    mask_ = picture.colourCount > 16 ? 255 : 15;
    std::array<std::pair<Rgb, int>, 256> sorted{};
    for (int i = 0; i <= mask_; ++i) {
      colour_[i] = toRgb(picture.colours[i]);
      sorted[i] = {colour_[i], i};
    }
    std::sort(sorted.begin(), sorted.begin() + mask_ + 1);
    for (int i = 0; i <= mask_; ++i) {
      const bool first = i == 0 || sorted[i].first != sorted[i - 1].first;
      same_[sorted[i].second] =
          first ? static_cast<std::uint8_t>(sorted[i].second) : same_[sorted[i - 1].second];
    }
  }

  void find(int y, std::vector<FoundGlyph>& out) {
    out.clear();
    const int w = picture_.width;
    if (y < 0 || y + 8 > picture_.height || w < 8 ||
        picture_.indices.size() < static_cast<std::size_t>(w) * picture_.height)
      return;
    all_.clear();
    // Each pixel column of the band: its top colour, its other one (-1 for none, -2 for more
    // than two) and the lines not in the top colour (bit i for line i).
    columns_.resize(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &picture_.indices[static_cast<std::size_t>(y) * w + x];
      Column& col = columns_[x];
      col = Column{same_[p[0] & mask_], -1, 0};
      for (int line = 1; line < 8; ++line) {
        const std::uint8_t c = same_[p[static_cast<std::size_t>(line) * w] & mask_];
        if (c == col.top) continue;
        if (col.other == -1) col.other = c;
        if (col.other != c) col.other = -2;
        col.lines = static_cast<std::uint8_t>(col.lines | (1 << line));
      }
    }
    std::array<int, 8> counts{};
    for (int x = 0; x + 8 <= w; ++x) {
      // Paper a (the first pixel's colour) and ink b: the window's dots where it is not a.
      const int a = columns_[x].top;
      int b = -1;
      std::uint64_t dots = 0;
      bool ok = true;
      for (int k = 0; k < 8 && ok; ++k) {
        const Column& col = columns_[x + k];
        std::uint8_t lines = col.lines;
        int other = col.other;
        if (col.top != a) {
          // The column's top is the ink: its other colour, if any, the paper.
          lines = static_cast<std::uint8_t>(~lines);
          other = other == -1 ? -1 : (other == a ? col.top : -2);
          if (other == -1) other = col.top;
        }
        if (other == -2 || (other >= 0 && b >= 0 && other != b)) ok = false;
        if (other >= 0) b = other;
        dots |= kSpread[lines] >> k;
      }
      if (!ok || b < 0) continue;
      // The dots in either colour: the first pixel is paper or ink.
      auto ink = static_cast<std::uint8_t>(b), paper = static_cast<std::uint8_t>(a);
      std::uint8_t ch = glyphWithDots(dots);
      if (ch == 0) {
        std::swap(ink, paper);
        ch = glyphWithDots(~dots);
      }
      if (ch == 0) continue;
      all_.push_back({x, ch, colour_[ink], colour_[paper]});
      ++counts[x % 8];
    }
    const int phase =
        static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    for (const FoundGlyph& g : all_) {
      if (g.x % 8 == phase) out.push_back(g);
    }
  }

 private:
  const pc::Picture& picture_;
  std::uint8_t mask_ = 15;
  std::array<Rgb, 256> colour_{};
  std::array<std::uint8_t, 256> same_{};
  struct Column {
    int top, other;
    std::uint8_t lines;
  };
  std::vector<FoundGlyph> all_;
  std::vector<Column> columns_;
};

}  // namespace

void findBandGlyphs(const pc::Picture& picture, int y, std::vector<FoundGlyph>& out) {
  BandMatcher(picture).find(y, out);
}

void Composer::findNarrowText(const pc::Screen& screen, const pc::Picture& picture,
                              const pc::Changes* changed) {
  const int rows = screen.rows, gridColumns = screen.columns * 2;
  const std::size_t size = static_cast<std::size_t>(rows) * gridColumns;
  const bool all = !changed || changed->everything() || text_.size() != size;
  if (all) text_.assign(size, ShownChar{});
  dirtyRows_.assign(static_cast<std::size_t>(rows), all);
  if (!all) {
    for (const pc::Rect& r : changed->rects()) {
      for (int row = std::max(r.y / 8, 0); row <= std::min((r.y + r.h - 1) / 8, rows - 1); ++row)
        dirtyRows_[row] = true;
    }
  }
  BandMatcher matcher(picture);
  for (int row = 0; row < rows; ++row) {
    if (!dirtyRows_[row]) continue;
    ShownChar* line = &text_[static_cast<std::size_t>(row) * gridColumns];
    std::fill(line, line + gridColumns, ShownChar{});
    matcher.find(row * 8, found_);
    // Each in the cell nearest its left edge (cells of 4 pixels), the next one its paper, and
    // so is a cell before it that holds the glyph's first dots but no other glyph.
    for (const FoundGlyph& g : found_) {
      const int c = (g.x + 2) / 4;
      if (c + 1 >= gridColumns) continue;
      if (g.x / 4 < c && line[c - 1].ch == 0) line[c - 1] = ShownChar{' ', g.bg, g.bg};
      line[c] = ShownChar{g.ch, g.fg, g.bg};
      line[c + 1] = ShownChar{' ', g.bg, g.bg};
    }
  }
}

void Composer::composeTextGrid(const pc::Screen& screen, const pc::Picture& picture,
                               int cellsPerChar, const std::vector<bool>* dirtyRows,
                               CellShape shape, Frame& frame) {
  const Rgb border = toRgb(picture.border);
  const int columns = screen.columns * cellsPerChar, h = screen.cellHeight;
  std::vector<bool> hasText(static_cast<std::size_t>(screen.rows), false);
  for (int r = 0; r < screen.rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (text_[static_cast<std::size_t>(r) * columns + c].ch != 0) hasText[r] = true;
    }
  }
  if (cellsPerChar > 1) {
    // Rows that once showed text keep their terminal rows, so that the rows shown settle.
    textRows_.resize(hasText.size(), false);
    for (std::size_t r = 0; r < hasText.size(); ++r)
      textRows_[r] = hasText[r] = hasText[r] || textRows_[r];
  }
  const std::vector<int> starts = mapTextRows(hasText, frame.rows);
  const int used = static_cast<int>(starts.size()) - 1;
  const Blitter& s = blitter(shape);
  const int subColumns = columns * s.across, subRows = used * s.down;
  const bool full = !dirtyRows || starts != shownStarts_ ||
                    subPixels_.size() != static_cast<std::size_t>(subColumns) * subRows;
  shownStarts_ = starts;
  if (full) frame.reset(frame.columns, frame.rows, border);
  if (used <= 0) return;
  std::vector<bool> rowDirty(static_cast<std::size_t>(used), full);
  if (full) {
    rowStarts_.clear();
    for (int i = 0; i < used; ++i) {
      const int first = starts[i] * h, span = (starts[i + 1] - starts[i]) * h;
      for (int k = 0; k < s.down; ++k) rowStarts_.push_back(first + k * span / s.down);
    }
    rowStarts_.push_back(starts[used] * h);
    subPixels_.assign(static_cast<std::size_t>(subColumns) * subRows, border);
    downscaleMajorityRows(picture, subColumns, rowStarts_, 0, 0, subColumns, subRows, subPixels_);
  } else {
    for (int i = 0; i < used; ++i) {
      for (int r = starts[i]; r < starts[i + 1]; ++r) rowDirty[i] = rowDirty[i] || (*dirtyRows)[r];
      if (rowDirty[i])
        downscaleMajorityRows(picture, subColumns, rowStarts_, 0, i * s.down, subColumns,
                              (i + 1) * s.down, subPixels_);
    }
  }

  const int top = std::max(0, (frame.rows - used) / 2);
  const int left = std::max(0, (frame.columns - columns) / 2);
  // For sixel, the rows an image may cover: all but the frame's last.
  const int imageRows = sixel_ ? std::clamp(frame.rows - 1 - top, 0, used) : 0;
  if (sixel_) {
    sixelRows_.top = top;
    sixelRows_.left = left;
    sixelRows_.columns = columns;
    sixelRows_.starts.resize(static_cast<std::size_t>(imageRows) + 1);
    for (int i = 0; i <= imageRows; ++i) sixelRows_.starts[i] = starts[i] * h;
    sixelRows_.image.resize(static_cast<std::size_t>(imageRows), false);
  }
  std::array<Rgb, 6> cell{};
  for (int i = 0; i < used && top + i < frame.rows; ++i) {
    if (!rowDirty[i]) continue;
    // A text row whose terminal row shows no other text row is drawn as its characters.
    bool single = true;
    for (int r = starts[i] + 1; r < starts[i + 1]; ++r) single = single && !hasText[r];
    bool characters = false;
    for (int c = 0; c < columns && left + c < frame.columns; ++c) {
      Cell& out = frame.at(top + i, left + c);
      const ShownChar& t = text_[static_cast<std::size_t>(starts[i]) * columns + c];
      if (single && t.ch != 0) {
        out = Cell{pc::cp437ToUnicode(t.ch), t.fg, t.bg};
        characters = true;
      } else {
        gather(subPixels_, subColumns, subRows, s, i, c, border, cell.data());
        out = cellFor(shape, cell.data());
      }
    }
    if (i < imageRows) {
      // A row without characters is left to the image, unless it is of one colour: blank cells
      // show it exactly, in the colours of the cells around.
      const bool image = !characters && !oneIndex(picture, starts[i] * h, starts[i + 1] * h);
      sixelRows_.image[i] = image;
      if (image) std::fill_n(&frame.at(top + i, left), columns, Cell{U' ', border, border});
    }
  }
}

Composer::PictureArea Composer::pictureArea(const pc::Picture& picture, CellShape shape,
                                            const Frame& frame) const {
  const Blitter& s = blitter(shape);
  int columns = frame.columns, rows = frame.rows;
  if (detailCap_) {
    columns = std::min(columns, picture.width / s.across);
    rows = std::min(rows, picture.height / s.down);
  }
  BlockArea area = fitBlocks(columns, rows, frame.cellWidth, frame.cellHeight);
  area.left += (frame.columns - columns) / 2;
  area.top += (frame.rows - rows) / 2;
  return {area, area.width * s.across, area.halfRows * s.down / 2};
}

void Composer::composePicture(const pc::Picture& picture, const pc::Changes* changed,
                              CellShape shape, Frame& frame) {
  const Rgb border = toRgb(picture.border);
  const Blitter& s = blitter(shape);
  const PictureArea fit = pictureArea(picture, shape, frame);
  const BlockArea area = fit.cells;
  const int subColumns = fit.subColumns, subRows = fit.subRows;
  const int cellRows = (area.halfRows + 1) / 2;
  if (subColumns <= 0 || subRows <= 0 || picture.width <= 0 || picture.height <= 0) {
    frame.reset(frame.columns, frame.rows, border);
    return;
  }
  rowStarts_.resize(static_cast<std::size_t>(subRows) + 1);
  for (int j = 0; j <= subRows; ++j)
    rowStarts_[j] = static_cast<int>(static_cast<long>(j) * picture.height / subRows);
  std::array<Rgb, 6> cell{};
  auto place = [&](int c0, int r0, int c1, int r1) {
    downscaleMajorityRows(picture, subColumns, rowStarts_, c0 * s.across, r0 * s.down,
                          c1 * s.across, std::min(r1 * s.down, subRows), subPixels_);
    for (int r = r0; r < r1; ++r) {
      for (int c = c0; c < c1; ++c) {
        gather(subPixels_, subColumns, subRows, s, r, c, border, cell.data());
        frame.at(area.top + r, area.left + c) = cellFor(shape, cell.data());
      }
    }
  };
  if (!changed || changed->everything() ||
      subPixels_.size() != static_cast<std::size_t>(subColumns) * subRows) {
    frame.reset(frame.columns, frame.rows, border);
    subPixels_.assign(static_cast<std::size_t>(subColumns) * subRows, border);
    place(0, 0, area.width, cellRows);
    return;
  }
  // The sub-pixels whose source rectangles meet a change, one more on each side for the
  // rounding of the rectangle edges, widened to whole cells.
  auto first = [](int p, int scaled, int source) {
    return static_cast<int>(static_cast<long>(p) * scaled / source) - 1;
  };
  for (const pc::Rect& r : changed->rects()) {
    const int x0 = std::max(first(r.x, subColumns, picture.width), 0);
    const int x1 = first(r.x + r.w, subColumns, picture.width) + 3;
    const int y0 = std::max(first(r.y, subRows, picture.height), 0);
    const int y1 = first(r.y + r.h, subRows, picture.height) + 3;
    place(x0 / s.across, y0 / s.down, std::min((x1 + s.across - 1) / s.across, area.width),
          std::min((y1 + s.down - 1) / s.down, cellRows));
  }
}

CellShape cellShapeFor(TerminalOptions::Graphics graphics, CellShape known) {
  switch (graphics) {
    case TerminalOptions::Graphics::Blocks:
      return CellShape::HalfBlocks;
    case TerminalOptions::Graphics::Quadrants:
      return CellShape::Quadrants;
    case TerminalOptions::Graphics::Sextants:
      return CellShape::Sextants;
    case TerminalOptions::Graphics::Detect:
    case TerminalOptions::Graphics::Sixel:
      break;
  }
  return known;
}

Cell cellFor(CellShape shape, const Rgb* colours) {
  const Blitter& s = blitter(shape);
  const int n = s.across * s.down;
  // The most frequent colour, then the most frequent of the others; ties to the earlier one.
  auto mostFrequent = [&](bool skip, Rgb skipped, Rgb& found) {
    int best = 0;
    for (int i = 0; i < n; ++i) {
      if (skip && colours[i] == skipped) continue;
      const int count = static_cast<int>(std::count(colours, colours + n, colours[i]));
      if (count > best) {
        best = count;
        found = colours[i];
      }
    }
    return best > 0;
  };
  Rgb a = colours[0], b = colours[0];
  mostFrequent(false, 0, a);
  if (!mostFrequent(true, a, b)) return Cell{U' ', a, a};
  int bits = 0;
  for (int i = 0; i < n; ++i) {
    if (colours[i] == a ||
        (colours[i] != b && colourDistance(colours[i], a) <= colourDistance(colours[i], b)))
      bits |= 1 << i;
  }
  // The upper left sub-pixel lit: one character of each pair that differ by their colours.
  if (!(bits & 1)) {
    bits ^= (1 << n) - 1;
    std::swap(a, b);
  }
  return Cell{s.glyphs[bits], a, b};
}

char32_t swappedBlock(char32_t ch) {
  if (ch == U' ') return U'\u2588';
  if (ch >= kBlockElements && ch < kBlockElements + kSwappedElements.size())
    return kSwappedElements[ch - kBlockElements];
  if (ch >= kSextantsFirst && ch < kSextantsFirst + kSwappedSextants.size())
    return kSwappedSextants[ch - kSextantsFirst];
  return 0;
}

bool findShownText(const pc::Screen& screen, const pc::Picture& picture,
                   std::vector<ShownChar>& out) {
  const int columns = screen.columns, rows = screen.rows, h = screen.cellHeight;
  out.assign(static_cast<std::size_t>(std::max(columns, 0)) * std::max(rows, 0), ShownChar{});
  if (screen.mode == 0 || (h != 8 && h != 16) || columns <= 0 || rows <= 0 ||
      picture.width < columns * 8 || picture.height < rows * h ||
      picture.indices.size() < static_cast<std::size_t>(picture.width) * picture.height ||
      screen.chars.size() < out.size())
    return false;
  const std::uint8_t mask = picture.colourCount > 16 ? 255 : 15;
  std::array<Rgb, 256> colour;
  for (int i = 0; i <= mask; ++i) colour[i] = toRgb(picture.colours[i]);
  bool found = false;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::size_t at = static_cast<std::size_t>(r) * columns + c;
      const std::uint8_t ch = screen.chars[at];
      if (ch == 0) continue;
      const std::uint8_t* glyph = h == 8 ? pc::kGlyphs8x8[ch] : pc::kGlyphs8x16[ch];
      bool anyInk = false, anyPaper = false, exact = true;
      Rgb ink = 0, paper = 0;
      for (int line = 0; line < h && exact; ++line) {
        const std::uint8_t* p =
            &picture.indices[static_cast<std::size_t>(r * h + line) * picture.width + c * 8];
        for (int x = 0; x < 8; ++x) {
          const Rgb shown = colour[p[x] & mask];
          bool& any = (glyph[line] & (0x80 >> x)) ? anyInk : anyPaper;
          Rgb& want = (glyph[line] & (0x80 >> x)) ? ink : paper;
          if (!any) {
            any = true;
            want = shown;
          } else if (shown != want) {
            exact = false;
            break;
          }
        }
      }
      if (!exact || !anyInk || (anyPaper && ink == paper)) continue;
      out[at] = ShownChar{ch, ink, anyPaper ? paper : ink};
      found = true;
    }
  }
  return found;
}

// Works in three steps of need: one to one when all rows fit, an even split when even the text
// rows do not, and otherwise the text rows kept while blank runs shrink.
std::vector<int> mapTextRows(const std::vector<bool>& hasText, int terminalRows) {
  const int n = static_cast<int>(hasText.size());
  std::vector<int> starts;
  if (n == 0 || terminalRows <= 0) return {0};
  if (n <= terminalRows) {
    for (int i = 0; i <= n; ++i) starts.push_back(i);
    return starts;
  }
  const int textRows = static_cast<int>(std::count(hasText.begin(), hasText.end(), true));
  if (textRows > terminalRows) {
    // Evenly: some rows are lost whatever is done.
    for (int i = 0; i <= terminalRows; ++i)
      starts.push_back(static_cast<int>(static_cast<long>(i) * n / terminalRows));
    return starts;
  }
  // The runs of blank rows share the terminal rows left over, in proportion to their lengths,
  // the largest remainders first.
  struct Run {
    int first, length, given;
    long remainder;
  };
  std::vector<Run> runs;
  for (int i = 0; i < n;) {
    if (hasText[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && !hasText[j]) ++j;
    runs.push_back({i, j - i, 0, 0});
    i = j;
  }
  // blank cannot be 0 here: there are more rows than the terminal has, but no more text rows than
  // that.
  const long blank = n - textRows, budget = terminalRows - textRows;
  long given = 0;
  for (Run& r : runs) {
    // With 30 rows, 20 of them text, on 24 terminal rows, 10 blank rows share 4. Runs of 7 and 3
    // get 28 / 10 = 2 and 12 / 10 = 1, with remainders 8 and 2, so the row left over goes to the
    // first run.
    r.given = static_cast<int>(r.length * budget / blank);
    r.remainder = r.length * budget % blank;
    given += r.given;
  }
  // Sorting pointers leaves runs in screen order, which the last loop depends on; runs must not
  // grow while they are held.
  std::vector<Run*> order;
  for (Run& r : runs) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(),
                   [](const Run* a, const Run* b) { return a->remainder > b->remainder; });
  // One pass is enough, since rounding down loses less than one row per run.
  for (Run* r : order) {
    if (given >= budget) break;
    if (r->given < r->length) {
      ++r->given;
      ++given;
    }
  }
  std::size_t next = 0;
  for (int i = 0; i < n;) {
    if (hasText[i]) {
      starts.push_back(i++);
      continue;
    }
    const Run& r = runs[next++];
    // A run of 7 from row 5 that was given 3 rows starts them at 5, 7 and 9. A run given none adds
    // no entry, so the entry before it reaches on to the next text row.
    for (int k = 0; k < r.given; ++k)
      starts.push_back(r.first + static_cast<int>(static_cast<long>(k) * r.length / r.given));
    i = r.first + r.length;
  }
  starts.push_back(n);
  return starts;
}

int Composer::gridCellsPerChar(const pc::Screen& screen, const pc::Picture& picture,
                               CellShape shape, const Frame& frame) const {
  const int h = screen.cellHeight;
  if (screen.mode == 0 || (h != 8 && h != 16) || screen.columns <= 0 || screen.rows <= 0 ||
      picture.width < screen.columns * 8 || picture.height < screen.rows * h)
    return 0;
  // 80 columns a cell each; 40 columns of 8x8 characters at two cells each.
  const int perChar = screen.columns >= kNeedColumns                 ? 1
                      : h == 8 && screen.columns * 2 >= kNeedColumns ? 2
                                                                     : 0;
  if (perChar == 0 || frame.columns < screen.columns * perChar) return 0;
  // Only where the 4:3 picture would lose its glyphs' dots (drawn at under 3/4 of its own
  // pixels either way): on a large terminal the picture itself shows the text, at full detail.
  int across = 0, down = 0;
  if (sixel_) {
    // An image laid on the cells needs their size, and is kept as small as a whole one (a
    // window's claimed size sets no larger image).
    if (frame.cellWidth <= 0 || frame.cellHeight <= 0 ||
        static_cast<long>(screen.columns) * perChar * frame.cellWidth >
            static_cast<long>(kMaxSixelScale) * picture.width ||
        static_cast<long>(frame.rows - 1) * frame.cellHeight >
            static_cast<long>(kMaxSixelScale) * picture.height)
      return 0;
    Layout cells;
    cells.drawColumns = frame.columns;
    cells.drawRows = frame.rows;
    cells.cellWidth = frame.cellWidth;
    cells.cellHeight = frame.cellHeight;
    const SixelPlace place = placeSixel(cells, picture.width);
    across = place.width;
    down = place.height;
  } else {
    const PictureArea area = pictureArea(picture, shape, frame);
    across = area.subColumns;
    down = area.subRows;
  }
  return across * 4 < picture.width * 3 || down * 4 < picture.height * 3 ? perChar : 0;
}

void Composer::compose(const pc::Screen& screen, const pc::Picture& picture,
                       const pc::Changes* changed, CellShape shape, Frame& frame) {
  const int perChar = gridCellsPerChar(screen, picture, shape, frame);
  const Composed now{perChar,          shape,         frame.columns, frame.rows, frame.cellWidth,
                     frame.cellHeight, picture.width, picture.height};
  // A change of layout composes everything.
  if (now != composed_) {
    changed = nullptr;
    textRows_.clear();
  }
  composed_ = now;
  if (perChar == 2) {
    findNarrowText(screen, picture, changed);
    composeTextGrid(screen, picture, 2, changed ? &dirtyRows_ : nullptr, shape, frame);
  } else if (perChar == 1) {
    findShownText(screen, picture, text_);
    composeTextGrid(screen, picture, 1, nullptr, shape, frame);
  } else if (sixel_) {
    composeBorder(picture, frame);
  } else {
    composePicture(picture, changed, shape, frame);
  }
  frame.swappable = true;
}

}  // namespace platform::terminal
