#include "platform/window/layout.h"

#include <algorithm>

namespace platform::window {

Layout layoutPicture(int outW, int outH, int picW, int picH, bool squarePixels) {
  Layout layout;
  if (outW <= 0 || outH <= 0 || picW <= 0 || picH <= 0) return layout;
  // The area the picture fills: its own shape or 4:3, as large as the output allows.
  long long shapeW = squarePixels ? picW : 4, shapeH = squarePixels ? picH : 3;
  int w, h;
  if (static_cast<long long>(outW) * shapeH <= static_cast<long long>(outH) * shapeW) {
    w = outW;
    h = static_cast<int>(outW * shapeH / shapeW);
  } else {
    h = outH;
    w = static_cast<int>(outH * shapeW / shapeH);
  }
  layout.zoom = std::max(1, std::min(w / picW, h / picH));
  if (squarePixels && w >= picW && h >= picH) {
    // Whole factors only: every pixel an equal square block.
    w = picW * layout.zoom;
    h = picH * layout.zoom;
  }
  layout.dest = {(outW - w) / 2, (outH - h) / 2, w, h};
  layout.stretch = w != picW * layout.zoom || h != picH * layout.zoom;
  return layout;
}

int fittingScale(int desktopWidth, int desktopHeight) {
  // Leave room for the window's title bar and frame.
  constexpr int kDecoration = 48;
  return std::max(1,
                  std::min(desktopWidth / kBaseWidth, (desktopHeight - kDecoration) / kBaseHeight));
}

}  // namespace platform::window
