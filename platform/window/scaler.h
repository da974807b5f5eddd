#pragma once
// Scales the picture into the window on the processor, for displays without a graphics
// accelerator: the same two stages as on the graphics card (a sharp whole-factor enlargement,
// then a smoothed stretch for the rest), done in one pass, and only for the window pixels that
// depend on the picture area that changed.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/window/layout.h"

namespace platform::window {

// One output pixel (or row) along an axis: the blend of two picture pixels (or rows).
struct Tap {
  int first = 0, second = 0;
  std::uint32_t weight = 0;  // share of `second`, 0..256
};

// The taps of `destLength` output pixels showing `pictureLength` pixels enlarged `zoom` times
// and then stretched linearly, as a graphics card's linear filter samples (pixel centres).
std::vector<Tap> axisTaps(int destLength, int pictureLength, int zoom);

// a and b blended per 8-bit channel; `weight` (0..256) is b's share.
inline std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  if (weight == 0 || a == b) return a;
  std::uint32_t keep = 256 - weight;
  std::uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  std::uint32_t ag =
      (((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * weight) & 0xFF00FF00u;
  return rb | ag;
}

class Scaler {
 public:
  // Prepares for a picture of pictureWidth x pictureHeight shown at `layout`. Returns true
  // when that differs from before, so that the whole picture must be composed again.
  bool configure(const Layout& layout, int pictureWidth, int pictureHeight);

  // Composes the output pixels that show `area` of the picture (in picture pixels; clipped to
  // it) and returns them as a rectangle counted from the layout's top-left corner. `indices`
  // holds the picture's colour indices, `colours` the `colourCount` (16 or 256) pixel values
  // they show; `out` is the output pixel at the layout's top-left corner, `pitch` pixels per
  // output row.
  Rect compose(const std::uint8_t* indices, const std::uint32_t* colours, const Rect& area,
               std::uint32_t* out, std::size_t pitch, int colourCount = 16);

 private:
  struct Pass;
  // The stages of compose(): a picture row in its colours over the output columns it
  // reaches (widenRun: a run of pixels at the picture's width), the rows of a layout without
  // a stretch between rows, those of one with it, and a blended row made from the two rows'
  // indices directly (vector path only).
  static void widenRun(const Pass& pass, const std::uint8_t* in, int n, std::uint32_t* to);
  void widenRow(const Pass& pass, int row, std::uint32_t* line);
  void composeSharpRows(const Pass& pass, std::uint32_t* out, std::size_t pitch);
  void composeStretchedRows(const Pass& pass, std::uint32_t* out, std::size_t pitch);
  void blendFromIndices(const Pass& pass, const Tap& t, int (&arranged)[2], std::uint32_t* line);

  // The output pixels (along one axis) that depend on each picture pixel: [first, end).
  static std::vector<std::pair<int, int>> reach(const std::vector<Tap>& taps, int pictureLength);

  Layout layout_;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  bool sharpColumns_ = false;  // every output column is one picture column
  bool sharpRows_ = false;     // every output row is one picture row
  std::vector<Tap> columns_, rows_;
  std::vector<std::pair<int, int>> columnReach_, rowReach_;
  // Two picture rows widened to the output width, the pair an output row blends.
  std::vector<std::uint32_t> wide_;
  std::vector<std::uint8_t> arranged_;  // two picture rows' indices, arranged for blending
  std::vector<std::uint32_t> narrow_;   // a picture row in its colours, before the enlargement
};

}  // namespace platform::window
