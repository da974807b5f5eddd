// Graphics screens: modes 7 (320x200) and 12 (640x480) with 16 colour indices shown through the
// palette registers and the DAC, the viewport, the drawing operations and the console's cells
// drawn in pixels.
#include "services/graphics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "pc/glyphs.h"
#include "pc/palette_tables.h"
#include "services/cost.h"

namespace svc::detail {

namespace {

constexpr const CostTable& cost = kPeriodCosts;

static_assert(std::endian::native == std::endian::little, "a cell row is written as one word");

// 5/6 as the nearest single-precision value.
const double kMode7Aspect = static_cast<double>(std::bit_cast<float>(0x3F555555u));

}  // namespace

// Writing the range test as a negated "inside" sends NaN to the false branch too, and it keeps the
// cast to int below within range. When the result is false, `out` is left as it was.
bool roundCoordinate(double value, int& out) {
  if (!(value >= -32768.5 && value <= 32767.5)) return false;
  // A whole number is its own rounding.
  if (const int whole = static_cast<int>(value); whole == value) {
    out = whole;
    return true;
  }
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  double rounded = std::nearbyint(value);
  // The first test lets both half-way limits through. -32768.5 rounds to the even -32768 and is
  // accepted, while 32767.5 rounds to 32768 and is refused here.
  if (rounded < -32768 || rounded > 32767) return false;
  out = static_cast<int>(rounded);
  return true;
}

Graphics::Graphics(Machine& m) : m_(m), screen_(m.screen) {
  resetPalette();
}

// Touches the record alone. The registers on the screen keep their values until setColors is given
// a background and copies the whole record over them.
void Graphics::resetPalette() {
  paletteRecord_ = pc::kDefaultPalette;
}

// ---- mode switch and colours ----

void Graphics::enterMode(int mode) {
  const bool small = mode != 12;
  screen_.mode = mode;
  screen_.columns = small ? 40 : 80;
  screen_.rows = small ? 25 : 30;
  screen_.width = small ? 320 : 640;
  screen_.height = small ? 200 : 480;
  screen_.cellHeight = small ? 8 : 16;
  screen_.pixels.assign(static_cast<std::size_t>(screen_.width) * screen_.height, 0);
  screen_.chars.assign(static_cast<std::size_t>(screen_.columns) * screen_.rows, 0);
  screen_.attrs.clear();
  screen_.cursorRow = 1;
  screen_.cursorColumn = 1;

  for (auto& reg : screen_.dac) reg = {0, 0, 0};
  if (mode == 13) {
    // Pixels index the DAC directly; the palette registers stand at 0..15 as the BIOS leaves
    // them.
    for (int i = 0; i < 16; ++i) screen_.palette[i] = static_cast<std::uint8_t>(i);
    screen_.palette[16] = 0;
    pc::loadVgaDac256(screen_.dac);
  } else if (small) {
    // Registers 0..7 show DAC 0..7 and 8..15 show DAC 16..23; DAC n carries standard colour
    // (n AND 7) + 8 x (bit 4 of n), the EGA colour the default palette shows for that index, so
    // indices 0..15 look like the 16 standard colours.
    for (int i = 0; i < 16; ++i) screen_.palette[i] = static_cast<std::uint8_t>(i < 8 ? i : i + 8);
    screen_.palette[16] = 0;
    for (int n = 0; n < 64; ++n)
      screen_.dac[n] = pc::egaColour(pc::kDefaultPalette[(n & 7) + 8 * ((n >> 4) & 1)]);
  } else {
    screen_.palette = pc::kDefaultPalette;
    pc::loadEgaDac(screen_.dac);
  }
  m_.changedEverything();
  m_.busy(cost.modeSwitch);
}

void Graphics::setScreenMode(int mode, Where where) {
  if (mode != 7 && mode != 12 && mode != 13) fail(5, where);
  if (mode != screen_.mode) enterMode(mode);
  textColour_ = 15;
  viewport_ = {0, 0, screen_.width - 1, screen_.height - 1, 0, 0};
  m_.markShowDue();
}

// setColors on a graphics screen.
void Graphics::setColors(std::optional<int> foreground, std::optional<int> background) {
  if (foreground) textColour_ = ink(*foreground);
  if (background) {
    paletteRecord_[0] = static_cast<std::uint8_t>(*background & 63);
    paletteRecord_[16] = 0;
    screen_.palette = paletteRecord_;
    m_.changedEverything();
    m_.busy(cost.paletteRegister);
  }
  m_.markShowDue();
}

void Graphics::setPaletteEntry(int reg, int colour) {
  if (colour == -1) return;
  if (screen_.mode == 13) {
    // DAC register `reg` takes blue x 65536 + green x 256 + red, 6 bits each.
    const int i = reg & 255;
    screen_.dac[i] = {static_cast<std::uint8_t>(colour & 63),
                      static_cast<std::uint8_t>((colour >> 8) & 63),
                      static_cast<std::uint8_t>((colour >> 16) & 63)};
    m_.changedEverything();
    m_.busy(cost.paletteRegister);
    return;
  }
  const int i = reg & 15;
  const auto v = static_cast<std::uint8_t>(colour & 63);
  screen_.palette[i] = paletteRecord_[i] = v;
  if (i == 0) screen_.palette[16] = paletteRecord_[16] = v;
  m_.changedEverything();
  m_.busy(cost.paletteRegister);
}

void Graphics::writeVgaPort(int port, std::uint8_t value) {
  m_.busy(cost.dacWrite);
  if (port == 0x3C7) {
    dacReadIndex_ = value;
    dacReadComponent_ = 0;
    dacReading_ = true;
    return;
  }
  if (port != 0x3C0) return;
  if (attributeIndexNext_) {
    attributeIndex_ = value & 0x3F;
    attributeIndexNext_ = false;
    return;
  }
  attributeIndexNext_ = true;
  const int reg = attributeIndex_ & 0x1F;
  if (reg < 16 || reg == 0x11) {
    // A palette register takes six bits; the border (overscan) register names any DAC register.
    screen_.palette[reg < 16 ? reg : 16] = reg < 16 ? value & 63 : value;
    m_.changedEverything();
  } else if (reg >= 0x10 && reg <= 0x14) {
    attributeOther_[reg - 0x10] = value;
  }
}

std::uint8_t Graphics::readVgaPort(int port) {
  m_.busy(cost.dacWrite);
  switch (port) {
    case 0x3C0:
      return attributeIndex_;
    case 0x3C1: {
      const int reg = attributeIndex_ & 0x1F;
      if (reg < 16) return screen_.palette[reg];
      if (reg == 0x11) return screen_.palette[16];
      return reg <= 0x14 ? attributeOther_[reg - 0x10] : 0;
    }
    case 0x3C7:
      return dacReading_ ? 3 : 0;
    case 0x3C8:
      return static_cast<std::uint8_t>(dacWriteIndex_);
    case 0x3C9: {
      const std::uint8_t level = screen_.dac[dacReadIndex_][dacReadComponent_];
      if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        dacReadIndex_ = (dacReadIndex_ + 1) & 255;
      }
      return level;
    }
    default:  // 0x3DA
      break;
  }
  // The input status register. Reading it readies 0x3C0 for an index. The layer has no beam:
  // every read enters or leaves the vertical retrace (bits 3 and 0), so that a wait for either
  // ends at the next read, and each retrace entered counts as the 1/70 s a frame took.
  attributeIndexNext_ = true;
  retrace_ = !retrace_;
  if (retrace_) m_.busy(1.0 / 70);
  return retrace_ ? 0x09 : 0x00;
}

// Corners may come in either order, but an area one pixel wide or high is refused. With `absolute`
// false the top left corner becomes the origin: in a viewport from (10, 20), coordinate (0, 0) is
// screen pixel (10, 20). With it true coordinates are screen pixels, still clipped to the
// viewport.
void Graphics::setViewport(int x1, int y1, int x2, int y2, bool absolute, Where where) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2 || x1 < 0 || y1 < 0 || x2 >= screen_.width || y2 >= screen_.height)
    fail(5, where);
  viewport_ = {x1, y1, x2, y2, absolute ? 0 : x1, absolute ? 0 : y1};
}

// ---- console cells ----

void Graphics::writeCell(int row, int column, std::uint8_t ch) {
  // Row and column count from 1 and must lie on the screen, as nothing here checks them. The
  // viewport is ignored, and the whole cell is overwritten, background pixels with 0.
  const int h = screen_.cellHeight;
  const std::uint8_t* glyph = h == 8 ? pc::kGlyphs8x8[ch] : pc::kGlyphs8x16[ch];
  const auto ink = static_cast<std::uint8_t>(textColour_);
  std::uint8_t* p = screen_.pixels.data() +
                    static_cast<std::size_t>(h * (row - 1)) * screen_.width + 8 * (column - 1);
  for (int line = 0; line < h; ++line, p += screen_.width) {
    // Bit 7 - b of the glyph row to bit 0 of byte b, then 0 or the ink in every byte.
    const std::uint64_t spread = (glyph[line] * 0x8040201008040201ull & 0x8080808080808080ull) >> 7;
    // Each byte of `spread` is 0 or 1 and the ink at most 15, so no product carries into the next
    // byte. Glyph row 0xA0 with ink 14 gives 14, 0, 14 and five zeros.
    const std::uint64_t pixels = spread * ink;
    std::memcpy(p, &pixels, 8);
  }
  m_.changed({8 * (column - 1), h * (row - 1), 8, h});
  m_.busy(cost.graphicsChar);
  screen_.chars[static_cast<std::size_t>(row - 1) * screen_.columns + (column - 1)] = ch;
}

void Graphics::scroll() {
  const std::size_t rowBytes = static_cast<std::size_t>(screen_.cellHeight) * screen_.width;
  // The bottom row of cells is left out and stays in place. Pixels and character codes must move
  // by the same one row, or the two would disagree.
  const int windowRows = screen_.rows - 1;
  std::uint8_t* pixels = screen_.pixels.data();
  std::memmove(pixels, pixels + rowBytes, rowBytes * (windowRows - 1));
  std::memset(pixels + rowBytes * (windowRows - 1), 0, rowBytes);
  const std::size_t cols = screen_.columns;
  std::uint8_t* chars = screen_.chars.data();
  std::memmove(chars, chars + cols, cols * (windowRows - 1));
  std::memset(chars + cols * (windowRows - 1), 0, cols);
  m_.changed({0, 0, screen_.width, screen_.cellHeight * windowRows});
  // The buffer has a byte per pixel, but the cost counts display memory at eight pixels to a byte:
  // in mode 7, 2560 x 24 / 8 = 7680 bytes.
  m_.busy(cost.screenByte * static_cast<double>(rowBytes) * windowRows / 8);
}

// Blanks pixels inside the viewport alone, yet forgets the character codes of the entire screen.
// The cursor is not moved.
void Graphics::clear() {
  const int w = viewport_.x2 - viewport_.x1 + 1;
  for (int y = viewport_.y1; y <= viewport_.y2; ++y)
    std::memset(&screen_.pixels[static_cast<std::size_t>(y) * screen_.width + viewport_.x1], 0, w);
  std::fill(screen_.chars.begin(), screen_.chars.end(), 0);
  m_.changed({viewport_.x1, viewport_.y1, w, viewport_.y2 - viewport_.y1 + 1});
  m_.busy(cost.screenByte * w * (viewport_.y2 - viewport_.y1 + 1) / 8);
}

// ---- drawing ----

bool Graphics::toPixel(double x, double y, int& px, int& py) const {
  // A true result guarantees that px and py index the frame buffer. On false they may be unset or
  // outside it, so callers must not use them.
  int rx, ry;
  if (!roundCoordinate(x, rx) || !roundCoordinate(y, ry)) return false;
  px = rx + viewport_.originX;
  py = ry + viewport_.originY;
  return px >= viewport_.x1 && px <= viewport_.x2 && py >= viewport_.y1 && py <= viewport_.y2;
}

void Graphics::drawCircle(double x, double y, double radius, int colour,
                          std::optional<double> aspect) {
  m_.busy(cost.call + cost.circleSetup);
  int cx, cy;
  if (!roundCoordinate(x, cx) || !roundCoordinate(y, cy)) return;  // far outside: nothing shows
  cx += viewport_.originX;
  cy += viewport_.originY;

  const double a = aspect ? *aspect : (screen_.mode == 12 ? 1.0 : kMode7Aspect);
  int rx, ry;
  const bool flat = a < 1;
  if (!roundCoordinate(flat ? radius : radius / a, rx) ||
      !roundCoordinate(flat ? radius * a : radius, ry) || rx < 0 || ry < 0)
    return;
  if (rx == 0) rx = 1;
  if (ry == 0) ry = 1;

  const std::int64_t A = rx, B = ry, M = std::max(A, B);
  const std::int64_t K = 100 * M * M;
  if (K > 0xFFFFFFFFll) return;

  const std::uint8_t c = ink(colour);
  const Viewport v = viewport_;
  std::uint8_t* pixels = screen_.pixels.data();
  const int width = screen_.width;
  std::int64_t steps = 0, plotted = 0;
  auto plot = [&](std::int64_t px, std::int64_t py) {
    if (px >= v.x1 && px <= v.x2 && py >= v.y1 && py <= v.y2) {
      pixels[py * width + px] = c;
      ++plotted;
    }
  };
  auto plot4 = [&](std::int64_t dx, std::int64_t dy) {
    ++steps;
    plot(cx + dx, cy + dy);
    plot(cx + dx, cy - dy);
    plot(cx - dx, cy - dy);
    plot(cx - dx, cy + dy);
  };

  const std::int64_t P = K / A / A, Q = K / B / B;
  std::int64_t px = 0, py = B, E = Q * B * B - K, S = 0, T = 2 * Q * B;
  do {
    plot4(px, py);
    if (2 * E + 2 * (S + P) >= T - Q) {
      E -= T - Q;
      T -= 2 * Q;
      --py;
    }
    E += S + P;
    S += 2 * P;
    ++px;
  } while (S < T);
  do {
    plot4(px, py);
    if ((S + P) / 2 + E <= T - Q) {
      E += S + P;
      S += 2 * P;
      ++px;
    }
    E -= T - Q;
    T -= 2 * Q;
    --py;
  } while (py >= 0);
  // Every plot lay within px columns and B rows of the centre (px only grew).
  const std::int64_t left = std::max<std::int64_t>(cx - px, v.x1);
  const std::int64_t right = std::min<std::int64_t>(cx + px, v.x2);
  const std::int64_t top = std::max<std::int64_t>(cy - B, v.y1);
  const std::int64_t bottom = std::min<std::int64_t>(cy + B, v.y2);
  if (left <= right && top <= bottom)
    m_.changed({static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
                static_cast<int>(bottom - top + 1)});
  m_.markShowDue();
  m_.busy(cost.circleStep * static_cast<double>(steps) + cost.plot * static_cast<double>(plotted));
}

namespace {

// A corner of a box as a screen pixel. A corner beyond 16 bits lies outside every viewport: it
// is kept just beyond that range, so the box still covers what lies between its corners.
bool boxCorner(double value, int origin, int& out) {
  if (std::isnan(value)) return false;
  if (!roundCoordinate(value, out)) out = value < 0 ? -32769 : 32768;
  out += origin;
  return true;
}

// Both corners of a box, from the viewport's origin; none when a coordinate is not a number.
struct BoxCorners {
  int ax, ay, bx, by;
};
std::optional<BoxCorners> boxCorners(double x1, double y1, double x2, double y2, int originX,
                                     int originY) {
  BoxCorners c{};
  if (!boxCorner(x1, originX, c.ax) || !boxCorner(y1, originY, c.ay) ||
      !boxCorner(x2, originX, c.bx) || !boxCorner(y2, originY, c.by))
    return std::nullopt;
  return c;
}

}  // namespace

// The rectangle between two screen pixels, clipped to the viewport, in `ink`; false when none
// of it lies inside.
bool Graphics::fillClipped(int ax, int ay, int bx, int by, std::uint8_t ink) {
  const int left = std::max(std::min(ax, bx), viewport_.x1);
  const int right = std::min(std::max(ax, bx), viewport_.x2);
  const int top = std::max(std::min(ay, by), viewport_.y1);
  const int bottom = std::min(std::max(ay, by), viewport_.y2);
  if (left > right || top > bottom) return false;
  for (int y = top; y <= bottom; ++y)
    std::memset(&screen_.pixels[static_cast<std::size_t>(y) * screen_.width + left], ink,
                right - left + 1);
  m_.changed({left, top, right - left + 1, bottom - top + 1});
  const int rows = bottom - top + 1;
  m_.busy(cost.spanRow * rows + cost.spanPixel * static_cast<double>(right - left + 1) * rows);
  return true;
}

void Graphics::drawBox(double x1, double y1, double x2, double y2, int colour) {
  m_.busy(cost.call);
  const auto c = boxCorners(x1, y1, x2, y2, viewport_.originX, viewport_.originY);
  if (c) fillClipped(c->ax, c->ay, c->bx, c->by, ink(colour));
}

void Graphics::drawOutline(double x1, double y1, double x2, double y2, int colour) {
  m_.busy(cost.call);
  const auto corners = boxCorners(x1, y1, x2, y2, viewport_.originX, viewport_.originY);
  if (!corners) return;
  const auto [ax, ay, bx, by] = *corners;
  const std::uint8_t c = ink(colour);
  fillClipped(ax, ay, bx, ay, c);  // the two rows
  fillClipped(ax, by, bx, by, c);
  fillClipped(ax, ay, ax, by, c);  // the two columns
  fillClipped(bx, ay, bx, by, c);
}

void Graphics::drawStraightLine(double x1, double y1, double x2, double y2, int colour) {
  m_.busy(cost.call);
  int ax, ay, bx, by;
  if (!roundCoordinate(x1, ax) || !roundCoordinate(y1, ay) || !roundCoordinate(x2, bx) ||
      !roundCoordinate(y2, by))
    return;  // an end beyond 16 bits: nothing shows
  const int plotted = plotLine(ax + viewport_.originX, ay + viewport_.originY,
                               bx + viewport_.originX, by + viewport_.originY, ink(colour));
  m_.busy(cost.plot * plotted);
}

int Graphics::plotLine(int x1, int y1, int x2, int y2, std::uint8_t c) {
  // Stepped along the longer axis from the end with the smaller coordinate on it, so that the
  // same pixels come out whichever end the program names first; the other coordinate moves by
  // one where the error passes half a pixel (Bresenham's rule), and both ends are drawn.
  const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
  if (steep ? y1 > y2 : x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int major = steep ? y2 - y1 : x2 - x1;
  const int minor = std::abs(steep ? x2 - x1 : y2 - y1);
  const int minorStep = (steep ? x2 >= x1 : y2 >= y1) ? 1 : -1;
  const Viewport v = viewport_;
  int x = x1, y = y1, error = 2 * minor - major, plotted = 0;
  int left = x2, right = x1, top = y2, bottom = y1;  // what was plotted, empty so far
  for (int i = 0; i <= major; ++i) {
    if (x >= v.x1 && x <= v.x2 && y >= v.y1 && y <= v.y2) {
      screen_.pixels[static_cast<std::size_t>(y) * screen_.width + x] = c;
      ++plotted;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    int& along = steep ? y : x;
    int& across = steep ? x : y;
    ++along;
    if (error > 0) {
      across += minorStep;
      error -= 2 * major;
    }
    error += 2 * minor;
  }
  if (plotted > 0) m_.changed({left, top, right - left + 1, bottom - top + 1});
  m_.markShowDue();
  return plotted;
}

void Graphics::setPixel(double x, double y, int colour) {
  m_.busy(cost.call);
  int px, py;
  if (!toPixel(x, y, px, py)) return;
  screen_.pixels[static_cast<std::size_t>(py) * screen_.width + px] = ink(colour);
  m_.changed({px, py, 1, 1});
  m_.busy(cost.plot);
}

// Returns the colour index 0..15, not the colour the palette shows for it, or -1 outside the
// viewport.
int Graphics::pixelColor(double x, double y) {
  m_.busy(cost.call);
  int px, py;
  if (!toPixel(x, y, px, py)) return -1;
  m_.busy(cost.pixelRead);
  return screen_.pixels[static_cast<std::size_t>(py) * screen_.width + px];
}

}  // namespace svc::detail
