#pragma once
// Graphics and palette: modes 7 (320x200) and 12 (640x480) with 16 colour indices shown through
// the palette registers and the DAC, mode 13 (320x200) with 256 colour indices that are DAC
// registers, the viewport, the drawing operations and the console's cells drawn in pixels.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "services/cost.h"
#include "services/machine.h"

namespace svc::detail {

struct Viewport {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive, screen pixels
  int originX = 0, originY = 0;
};

class Graphics {
 public:
  explicit Graphics(Machine& m);

  // Mode and colours.
  void setScreenMode(int mode, Where where);
  void setColors(std::optional<int> foreground, std::optional<int> background);
  void setPaletteEntry(int reg, int colour);
  void writePort(int port, int value);  // the DAC ports 0x3C8 and 0x3C9
  // The attribute controller (0x3C0 index and data, 0x3C1 data read), the DAC's read side
  // (0x3C7, 0x3C8 and 0x3C9 read) and the input status register (0x3DA).
  void writeVgaPort(int port, std::uint8_t value);
  std::uint8_t readVgaPort(int port);
  void resetPalette();  // the palette record back to the default registers
  void setViewport(int x1, int y1, int x2, int y2, bool absolute, Where where);

  // The console's cells.
  void writeCell(int row, int column, std::uint8_t ch);
  void scroll();
  void clear();

  // Drawing.
  void drawCircle(double x, double y, double radius, int colour, std::optional<double> aspect);
  void drawBox(double x1, double y1, double x2, double y2, int colour);
  void drawStraightLine(double x1, double y1, double x2, double y2, int colour);
  void drawOutline(double x1, double y1, double x2, double y2, int colour);
  void setPixel(double x, double y, int colour);
  int pixelColor(double x, double y);
  void fillRegion(double x, double y, int paint, int border, Where where);  // fill.cpp

  // Screen pixel of a coordinate in the viewport's origin; false outside the viewport.
  bool toPixel(double x, double y, int& px, int& py) const;
  const Viewport& viewport() const { return viewport_; }

  // Working storage of fillRegion, in pending runs; beyond it the fill fails with error 201.
  // The default is far above what a 640x480 screen needs.
  std::size_t fillLimit = std::size_t{1} << 20;

 private:
  void enterMode(int mode);  // frame buffer cleared, the mode's palette and DAC
  // Whether one of the palette registers or the border shows DAC register `reg`: only then
  // does a change of that register change what the screen looks like.
  bool dacShown(int reg) const;

  // Plots the pixels of the line from (x1, y1) to (x2, y2), screen pixels, that lie in the
  // viewport; returns how many.
  int plotLine(int x1, int y1, int x2, int y2, std::uint8_t c);
  bool fillClipped(int ax, int ay, int bx, int by, std::uint8_t ink);
  // The colour index a colour argument draws: its low four bits, its low eight in mode 13.
  std::uint8_t ink(int colour) const {
    return static_cast<std::uint8_t>(colour & (screen_.mode == 13 ? 255 : 15));
  }

  Machine& m_;
  pc::Screen& screen_;
  int textColour_ = 15;
  // The attribute controller: whether the next write to 0x3C0 is an index (reading 0x3DA sets
  // it), the index, and the registers beyond the palette that are kept but not shown.
  bool attributeIndexNext_ = true;
  std::uint8_t attributeIndex_ = 0;
  std::array<std::uint8_t, 5> attributeOther_{};  // 0x10, 0x12, 0x13, 0x14 (0x11 is the border)
  int dacReadIndex_ = 0;
  int dacReadComponent_ = 0;
  bool dacReading_ = false;  // 0x3C7 was written last of the two index ports
  bool retrace_ = false;     // what the last read of 0x3DA said
  std::array<std::uint8_t, 17> paletteRecord_{};
  int dacWriteIndex_ = 0;
  int dacComponent_ = 0;  // 0 red, 1 green, 2 blue
  // Red and green of the register being written, in bits 0..7 and 8..15: kept in one word,
  // so that the third write reads back what the first two stored as one value.
  std::uint32_t dacPending_ = 0;
  Viewport viewport_;
};

// Rounds a coordinate to the nearest integer, halves to even; false outside 16 bits.
bool roundCoordinate(double value, int& out);

// In the header: programs write the DAC ports many times a frame.
inline bool Graphics::dacShown(int reg) const {
  if (screen_.mode == 13) return true;  // a pixel may show any register
  return std::find(screen_.palette.begin(), screen_.palette.end(), reg) != screen_.palette.end();
}

inline void Graphics::writePort(int port, int value) {
  m_.busy(kPeriodCosts.dacWrite);
  if (port == 0x3C8) {
    dacWriteIndex_ = value & 255;
    dacComponent_ = 0;
    dacReading_ = false;
  } else if (port == 0x3C9) {
    const auto level = static_cast<std::uint32_t>(value & 63);
    if (dacComponent_ < 2) {
      dacPending_ = dacComponent_ == 0 ? level : dacPending_ | level << 8;
      ++dacComponent_;
      return;
    }
    screen_.dac[dacWriteIndex_] = {static_cast<std::uint8_t>(dacPending_),
                                   static_cast<std::uint8_t>(dacPending_ >> 8),
                                   static_cast<std::uint8_t>(level)};
    // The host still hears of the write (and of the time it took) though nothing it shows
    // may have changed.
    if (dacShown(dacWriteIndex_)) {
      m_.changedEverything();
    } else {
      m_.markShowDue();
    }
    dacWriteIndex_ = (dacWriteIndex_ + 1) & 255;
    dacComponent_ = 0;
  }
}

}  // namespace svc::detail
