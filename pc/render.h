#pragma once
// Turns the screen state into the picture a person sees: colour indices and what each shows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/host.h"

namespace pc {

struct Picture {
  int width = 0, height = 0;          // 640x400 for the text screen, else the mode's pixels
  std::vector<std::uint8_t> indices;  // width x height colour indices 0..colourCount-1
  int colourCount = 16;               // 256 on the 256-colour screen (mode 13), else 16
  // 8-bit RGB each index shows; the entries from colourCount on are black.
  std::array<std::array<std::uint8_t, 3>, 256> colours{};
  std::array<std::uint8_t, 3> border{};  // 8-bit RGB of the border
};

// The shape of one pixel of a `width` x `height` picture on the 4:3 face of a PC monitor, as
// the smallest whole width and height (5 x 6 for 320x200 and 640x400, 1 x 1 for 640x480): what
// a file tells its viewers so that they show the picture as the monitor did.
struct PixelShape {
  int width = 1, height = 1;
  bool operator==(const PixelShape&) const = default;
};
PixelShape pixelShape(int width, int height);

// The 8-bit colour a DAC register shows (its 6-bit levels scaled to 0..255).
std::array<std::uint8_t, 3> dacColour(const Screen& screen, std::uint8_t reg);

// blinkVisible: blinking characters in their visible phase. cursorVisible: draw the line-input
// cursor when the screen shows it.
void renderPicture(const Screen& screen, bool blinkVisible, bool cursorVisible, Picture& out);

// Renders only `area` of the screen (cells on the text screen, pixels in graphics modes) into
// `out`, which holds the picture of the same screen at the same size; the colours are brought
// up to date whole. False, with nothing done, when `out` does not have the screen's size.
bool renderArea(const Screen& screen, bool blinkVisible, bool cursorVisible, const Rect& area,
                Picture& out);

// The picture pixels that `area` of the screen (as above) covers, clipped to the picture.
Rect pictureArea(const Screen& screen, const Rect& area);

// The runs of blinking characters: one rectangle per text row, from its first to its last cell
// with the blink bit, into `runs`; none outside the text screen.
void blinkingRuns(const Screen& screen, std::vector<Rect>& runs);

// The text cell the line-input cursor shows in (column x, row y, from 0).
Rect cursorArea(const Screen& screen);

// Writes the picture as 0xAARRGGBB pixels, each index through the colour it shows now; `pitch`
// is the distance between output rows in pixels.
void toArgb32(const Picture& picture, std::uint32_t* out, std::size_t pitch);
// The same for `area` of the picture only; `out` is the output pixel of the area's top-left.
void toArgb32(const Picture& picture, const Rect& area, std::uint32_t* out, std::size_t pitch);

// The pixel kernel the picture's conversion and the window's scaling share: each of `n` indices
// (taken AND 15) becomes one of 16 32-bit values, `bytes[k][c]` being byte k (from the lowest)
// of value c and `lut[c]` the whole of it. SSSE3 shuffles look up 16 indices at a time; call
// it only at that vector level (cpuFeatures()), the plain loop runs elsewhere.
void lookup16Ssse3(const std::uint8_t* in, int n, const std::uint8_t (*bytes)[16],
                   const std::uint32_t* lut, std::uint32_t* out);

}  // namespace pc
