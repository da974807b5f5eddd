#pragma once
// The picture model: everything a host needs to show the screen. Owned and changed by the
// services, read by the hosts.
#include <array>
#include <cstdint>
#include <vector>

namespace pc {

struct Screen {
  int mode = 0;  // 0 = the 80x25 text screen, 7 = 320x200, 12 = 640x480
  int columns = 80, rows = 25;
  int width = 0, height = 0;  // pixels of a graphics mode; 0 on the text screen
  int cellHeight = 16;        // pixel rows of a character cell: 16 (text, mode 12) or 8 (mode 7)
  // rows x columns, row-major. Text screen: each cell's character. Graphics modes: the character
  // the console last wrote into the cell since the last clearScreen, 0 where none.
  std::vector<std::uint8_t> chars;
  std::vector<std::uint8_t> attrs;   // rows x columns attribute bytes (text screen only)
  std::vector<std::uint8_t> pixels;  // width x height colour indices 0..15 (graphics modes)
  // 16 palette registers and the border register: the DAC register each colour index shows.
  std::array<std::uint8_t, 17> palette{};
  std::array<std::array<std::uint8_t, 3>, 256> dac{};  // red, green, blue, 0..63 each
  bool cursorShown = false;                            // only during line input
  int cursorRow = 1, cursorColumn = 1;                 // column 0: pending wrap
  std::uint64_t version = 0;                           // raised on every visible change
};

}  // namespace pc
