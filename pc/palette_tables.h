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

// The 256-colour screen's start-up DAC: registers 0..15 the 16 standard colours, 16..31 a grey
// ramp, 32..247 a wheel of 24 hues (from blue through red, yellow, green and cyan back to blue)
// at three saturations each for three intensities, 248..255 black.
inline void loadVgaDac256(std::array<std::array<std::uint8_t, 3>, 256>& dac) {
  static constexpr std::uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                              28, 32, 36, 40, 45, 50, 56, 63};
  // Five levels of a hue's components, per intensity (high, medium, low) and saturation.
  static constexpr std::uint8_t kLevels[3][3][5] = {
      {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
      {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
      {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
  // The hue wheel as levels of red, green and blue.
  static constexpr std::uint8_t kWheel[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int n = 0; n < 16; ++n) dac[n] = egaColour(kDefaultPalette[n]);
  for (int n = 0; n < 16; ++n) dac[16 + n] = {kGreys[n], kGreys[n], kGreys[n]};
  int n = 32;
  for (const auto& intensity : kLevels)
    for (const auto& levels : intensity)
      for (const auto& hue : kWheel) dac[n++] = {levels[hue[0]], levels[hue[1]], levels[hue[2]]};
  for (; n < 256; ++n) dac[n] = {0, 0, 0};
}

}  // namespace pc
