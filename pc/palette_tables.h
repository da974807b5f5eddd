#pragma once
// Colour tables shared by the text screen and the graphics modes.
#include <array>
#include <cstdint>

namespace pc {

// The standard palette registers: colour index -> DAC register, then the border.
inline constexpr std::array<std::uint8_t, 17> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7, 56,
                                                                 57, 58, 59, 60, 61, 62, 63, 0};

// EGA colour n (0..63) as 6-bit DAC intensities: bits 0-2 of n add 42 to blue, green, red and
// bits 3-5 add 21 to them.
constexpr std::array<std::uint8_t, 3> egaColour(int n) {
  auto level = [n](int high, int low) {
    return static_cast<std::uint8_t>(42 * ((n >> high) & 1) + 21 * ((n >> low) & 1));
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// DAC registers 0..63 hold the 64 EGA colours; the rest of the DAC is black.
inline void loadEgaDac(std::array<std::array<std::uint8_t, 3>, 256>& dac) {
  for (int n = 0; n < 256; ++n) dac[n] = n < 64 ? egaColour(n) : std::array<std::uint8_t, 3>{};
}

}  // namespace pc
