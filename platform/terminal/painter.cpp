#include "platform/terminal/painter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "pc/cp437.h"
#include "pc/palette_tables.h"
#include "platform/terminal/graphics_cells.h"

namespace platform::terminal {

namespace {

// Needs n >= 0. The digits are produced lowest first and appended in reverse; testing at the end
// of the loop gives 0 its one digit.
void appendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out.push_back(digits[--len]);
}

Rgb rgb(int r, int g, int b) {
  return (Rgb(r) << 16) | (Rgb(g) << 8) | Rgb(b);
}

// The 16 colours of the standard PC palette, 8-bit.
std::array<Rgb, 16> standardColours() {
  std::array<Rgb, 16> out;
  for (int i = 0; i < 16; ++i) {
    auto c = pc::egaColour(pc::kDefaultPalette[i]);
    auto eight = [](int v) { return (v * 255 + 31) / 63; };
    out[i] = rgb(eight(c[0]), eight(c[1]), eight(c[2]));
  }
  return out;
}

bool envIs(const char* value, std::string_view a, std::string_view b) {
  return value && (value == a || value == b);
}

int utf8Length(char32_t ch) {
  return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

}  // namespace

// Both strings may be null. COLORTERM is looked at first, so it wins over a smaller colour count
// from terminfo.
ColourMode detectColourMode(const char* colorterm, const char* term, int terminalColours) {
  if (envIs(colorterm, "truecolor", "24bit")) return ColourMode::TrueColour;
  if (terminalColours >= 256 || (term && std::strstr(term, "256color")))
    return ColourMode::Colours256;
  return ColourMode::Colours16;
}

int nearest256(Rgb colour) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    }
    return best;
  };
  const int r = level(red(colour)), g = level(green(colour)), b = level(blue(colour));
  int best = 16 + 36 * r + 6 * g + b;
  int bestDistance = colourDistance(colour, rgb(kLevels[r], kLevels[g], kLevels[b]));
  for (int i = 0; i < 24; ++i) {
    const int v = 8 + 10 * i;
    const int d = colourDistance(colour, rgb(v, v, v));
    if (d < bestDistance) best = 232 + i, bestDistance = d;
  }
  return best;
}

int nearestAnsi16(Rgb colour) {
  static const std::array<Rgb, 16> kStandard = standardColours();
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int d = colourDistance(colour, kStandard[i]);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  // PC colour bits are blue 1, green 2, red 4; ANSI ones red 1, green 2, blue 4.
  return ((best & 1) << 2) | (best & 2) | ((best & 4) >> 2) | (best & 8);
}

int exact256(Rgb colour) {
  static constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    for (int i = 0; i < 6; ++i) {
      if (kLevels[i] == v) return i;
    }
    return -1;
  };
  const int r = level(red(colour)), g = level(green(colour)), b = level(blue(colour));
  // 16..21 (black to blue) are left out: colour schemes commonly set them to colours of their own.
  if (r >= 0 && g >= 0 && b >= 0 && (r > 0 || g > 0)) return 16 + 36 * r + 6 * g + b;
  const int v = red(colour);
  if (v == green(colour) && v == blue(colour) && v >= 8 && v <= 238 && (v - 8) % 10 == 0)
    return 232 + (v - 8) / 10;
  return -1;
}

void Painter::appendColour(bool background, Rgb colour, std::string& out) {
  switch (mode_) {
    case ColourMode::TrueColour:
      // The shorter code where the 256-colour palette holds the colour exactly.
      if (const int index = exact256(colour); index >= 0) {
        out += background ? "48;5;" : "38;5;";
        appendNumber(out, index);
        break;
      }
      out += background ? "48;2;" : "38;2;";
      appendNumber(out, red(colour));
      out.push_back(';');
      appendNumber(out, green(colour));
      out.push_back(';');
      appendNumber(out, blue(colour));
      break;
    case ColourMode::Colours256:
      out += background ? "48;5;" : "38;5;";
      appendNumber(out, nearest256(colour));
      break;
    case ColourMode::Colours16:
    case ColourMode::Colours16DarkBackgrounds: {
      int ansi = nearestAnsi16(colour);
      if (background && mode_ == ColourMode::Colours16DarkBackgrounds) ansi &= 7;
      appendNumber(out, (ansi & 8 ? (background ? 100 : 90) : (background ? 40 : 30)) + (ansi & 7));
      break;
    }
    case ColourMode::Monochrome:
      break;
  }
}

namespace {

int digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

}  // namespace

int Painter::colourLength(bool background, Rgb colour) const {
  switch (mode_) {
    case ColourMode::TrueColour:
      if (const int index = exact256(colour); index >= 0) return 5 + digits(index);
      return 7 + digits(red(colour)) + digits(green(colour)) + digits(blue(colour));
    case ColourMode::Colours256:
      return 5 + digits(nearest256(colour));
    case ColourMode::Colours16:
      return background && (nearestAnsi16(colour) & 8) ? 3 : 2;  // bright backgrounds: 100..107
    case ColourMode::Colours16DarkBackgrounds:
      return 2;
    case ColourMode::Monochrome:
      break;
  }
  return 0;
}

Painter::ColourPlan Painter::planColours(std::optional<Rgb> fg, std::optional<Rgb> bg) const {
  if (!colourKnown_) {
    // Both colours, and reverse video off where it may be on.
    const Rgb f = fg ? *fg : bg.value_or(0), b = bg.value_or(f);
    return {f,
            b,
            reversed_,
            false,
            true,
            true,
            4 + colourLength(false, f) + colourLength(true, b) + (reversed_ ? 3 : 0)};
  }
  // As they are, or after reverse video is toggled, which swaps the colours shown for a few
  // bytes: whichever writes fewer.
  auto plan = [&](bool toggle) {
    const Rgb shownFg = toggle ? bg_ : fg_, shownBg = toggle ? fg_ : bg_;
    ColourPlan p{fg.value_or(shownFg), bg.value_or(shownBg), toggle, reversed_ != toggle,
                 fg && *fg != shownFg, bg && *bg != shownBg, 0};
    int parts = 0, length = 0;
    if (toggle) ++parts, length += reversed_ ? 2 : 1;
    if (p.setFg) ++parts, length += colourLength(p.reversed, p.fg);
    if (p.setBg) ++parts, length += colourLength(!p.reversed, p.bg);
    p.bytes = parts == 0 ? 0 : 3 + length + parts - 1;
    return p;
  };
  const ColourPlan kept = plan(false);
  if (kept.bytes == 0 || !toggles()) return kept;
  const ColourPlan toggled = plan(true);
  return toggled.bytes < kept.bytes ? toggled : kept;
}

void Painter::setColours(std::optional<Rgb> fg, std::optional<Rgb> bg, std::string& out) {
  if (mode_ == ColourMode::Monochrome) {
    // fg 1: reverse video.
    const Rgb f = fg.value_or(0);
    if (colourKnown_ && f == fg_) return;
    out += f ? "\x1b[0;7m" : "\x1b[0m";
    fg_ = f;
    bg_ = bg.value_or(0);
    colourKnown_ = true;
    return;
  }
  const ColourPlan plan = planColours(fg, bg);
  if (plan.bytes == 0) return;
  out += "\x1b[";
  const std::size_t start = out.size();
  auto separate = [&] {
    if (out.size() > start) out.push_back(';');
  };
  if (plan.toggle) out += reversed_ ? "27" : "7";
  // With reverse video on, the foreground shown is the background set, and the other way.
  if (plan.setFg) {
    separate();
    appendColour(plan.reversed, plan.fg, out);
  }
  if (plan.setBg) {
    separate();
    appendColour(!plan.reversed, plan.bg, out);
  }
  out.push_back('m');
  fg_ = plan.fg;
  bg_ = plan.bg;
  reversed_ = plan.reversed;
  colourKnown_ = true;
}

Painter::Form Painter::formOf(char32_t ch, Rgb fg, Rgb bg) const {
  // A space shows its background only, a full block its foreground only.
  Form form{ch, fg, bg, 0};
  if (ch == U' ') form.fg.reset();
  if (ch == kFullBlock) form.bg.reset();
  form.bytes = planColours(form.fg, form.bg).bytes + utf8Length(ch);
  return form;
}

Painter::Form Painter::cheapestForm(const Cell& cell, bool swappable) const {
  char32_t ch = cell.ch;
  // A half block whose halves agree is a space in that colour.
  if (ch == kUpperHalf && cell.fg == cell.bg) ch = U' ';
  const Form form = formOf(ch, cell.fg, cell.bg);
  // A block drawn the other way round, its colours swapped, where that writes fewer bytes.
  if (const char32_t swapped = swappable ? swappedBlock(ch) : 0; swapped != 0) {
    const Form other = formOf(swapped, cell.bg, cell.fg);
    if (other.bytes < form.bytes) return other;
  }
  return form;
}

void Painter::draw(const Cell& cell, bool swappable, std::string& out) {
  const Form form = cheapestForm(cell, swappable);
  setColours(form.fg, form.bg, out);
  pc::appendUtf8(out, form.ch);
}

namespace {

// The one colour a cell shows, if it shows one: a space, a full block, halves that agree.
std::optional<Rgb> uniformColour(const Cell& cell) {
  if (cell.ch == U' ') return cell.bg;
  if (cell.ch == kFullBlock || (cell.ch == kUpperHalf && cell.fg == cell.bg)) return cell.fg;
  return std::nullopt;
}

}  // namespace

void Painter::swapForRun(const Frame& next, int row, int column, bool full, std::string& out) {
  if (row == scannedRow_ && column < scannedTo_) return;  // looked at already, from before
  const std::optional<Rgb> first = uniformColour(shownAs(next.at(row, column)));
  if (!colourKnown_ || !first || *first != fg_ || *first == bg_) return;
  // The cells of the row still to be drawn in these two colours: one of the foreground's
  // colour alone takes two bytes more (a full block against a space) until they are swapped.
  const Rgb c = fg_, b = bg_;
  int gain = 0, col = column;
  for (int seen = 0; col < next.columns && seen < 64; ++col) {
    if (!full && shown_.at(row, col) == next.at(row, col)) continue;
    ++seen;
    const Cell cell = shownAs(next.at(row, col));
    if (const std::optional<Rgb> u = uniformColour(cell)) {
      if (*u != c && *u != b) break;
      gain += *u == c ? 2 : -2;
    } else if (!((cell.fg == c && cell.bg == b) || (cell.fg == b && cell.bg == c)) ||
               swappedBlock(cell.ch) == 0) {
      break;
    }
  }
  scannedRow_ = row;
  scannedTo_ = col;
  // Worth what swapping the colours writes.
  if (gain > planColours(b, c).bytes) setColours(b, c, out);
}

bool Painter::swaps(const Frame& next) const {
  // With bright colours kept out of the background, the choice of colours is made already.
  return next.swappable && mode_ != ColourMode::Colours16DarkBackgrounds;
}

bool Painter::fillGap(const Frame& next, int row, int column, std::string& out) {
  const int gap = column - column_;
  if (row != row_ || column_ < 0 || gap <= 0 || gap > 3 || mode_ == ColourMode::Monochrome)
    return false;
  // Worth it when the cells between, drawn again as they are, take no colour and fewer bytes
  // than the cursor move ("CSI C", "CSI n C").
  int bytes = 0;
  for (int c = column_; c < column; ++c) {
    const Form form = cheapestForm(shownAs(next.at(row, c)), swaps(next));
    if (form.bytes != utf8Length(form.ch)) return false;
    bytes += form.bytes;
  }
  if (bytes > (gap == 1 ? 3 : 4)) return false;
  for (int c = column_; c < column; ++c) {
    draw(shownAs(next.at(row, c)), swaps(next), out);
    ++column_;
  }
  return true;
}

void Painter::moveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  // An unknown row_ of -1 equals no frame row, so the move is then a full position.
  if (row == row_ && column > column_ && column_ >= 0) {
    // Forward on the same row: "CSI n C" is shorter than a full position.
    out += "\x1b[";
    if (column - column_ > 1) appendNumber(out, column - column_);
    out.push_back('C');
  } else {
    out += "\x1b[";
    // Positions are 1-based and a number left out means 1: the top left cell is "CSI H", the sixth
    // column of the first row "CSI ;6H".
    if (row + top_ > 0) appendNumber(out, row + top_ + 1);
    if (column + left_ > 0) {
      out.push_back(';');
      appendNumber(out, column + left_ + 1);
    }
    out.push_back('H');
  }
  row_ = row;
  column_ = column;
}

Cell Painter::shownAs(const Cell& want) const {
  const bool blank = want.ch == U' ' || (want.ch == kUpperHalf && want.fg == want.bg);
  const bool block =
      (want.ch >= 0x2580 && want.ch <= 0x259F) || (want.ch >= 0x1FB00 && want.ch <= 0x1FB3B);
  if (mode_ == ColourMode::Colours16DarkBackgrounds && (nearestAnsi16(want.bg) & 8)) {
    // The bright colour goes to the foreground: a full block, or the lower half block.
    if (blank) return Cell{U'\u2588', want.bg, want.bg};
    if (want.ch == kUpperHalf && !(nearestAnsi16(want.fg) & 8))
      return Cell{U'\u2584', want.bg, want.fg};
  } else if (mode_ == ColourMode::Monochrome) {
    // Light or dark by luminance; foreground 1 is reverse video.
    auto light = [](Rgb c) { return 299 * red(c) + 587 * green(c) + 114 * blue(c) >= 96 * 1000; };
    const bool lightFg = light(want.fg), lightBg = light(want.bg);
    if (blank || (block && lightFg == lightBg)) return Cell{U' ', blank ? lightBg : lightFg, 0};
    if (block) return Cell{want.ch, lightBg, 0};
    return Cell{want.ch, lightBg && !lightFg, 0};
  }
  return want;
}

void Painter::forgetRow(int row) {
  if (!valid_ || row < 0 || row >= shown_.rows) return;
  // A character no frame holds: every cell of the row differs from the next frame's.
  std::fill_n(&shown_.at(row, 0), shown_.columns, Cell{char32_t{0xFFFFFFFF}, 0, 0});
}

void Painter::paint(const Frame& next, std::string& out) {
  const bool full = !valid_ || shown_.columns != next.columns || shown_.rows != next.rows ||
                    shown_.cells.size() != next.cells.size();
  if (full) {
    row_ = -1;
    colourKnown_ = false;
  }
  scannedRow_ = -1;
  // Cells have no padding: a row that did not change is one comparison.
  static_assert(std::has_unique_object_representations_v<Cell>);
  const std::size_t rowBytes = sizeof(Cell) * static_cast<std::size_t>(next.columns);
  for (int row = 0; row < next.rows; ++row) {
    if (!full && next.columns > 0 &&
        std::memcmp(&shown_.at(row, 0), &next.at(row, 0), rowBytes) == 0)
      continue;
    for (int column = 0; column < next.columns; ++column) {
      if (!full && shown_.at(row, column) == next.at(row, column)) continue;
      const Cell want = shownAs(next.at(row, column));
      if (!fillGap(next, row, column, out)) moveTo(row, column, out);
      if (mode_ == ColourMode::Monochrome) {
        setColours(want.fg, Rgb{0}, out);
        pc::appendUtf8(out, want.ch);
      } else {
        if (swaps(next)) swapForRun(next, row, column, full, out);
        draw(want, swaps(next), out);
      }
      // Without autowrap the cursor stays on the last column.
      if (column + 1 < next.columns) ++column_;
    }
  }
  if (next.cursorShown) {
    moveTo(next.cursorRow, next.cursorColumn, out);
    if (!cursorVisible_ || full) out += "\x1b[?25h";
  } else if (cursorVisible_ || full) {
    out += "\x1b[?25l";
  }
  cursorVisible_ = next.cursorShown;
  shown_ = next;
  valid_ = true;
}

}  // namespace platform::terminal
