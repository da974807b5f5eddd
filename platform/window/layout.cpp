#include "platform/window/layout.h"

#include <algorithm>

namespace platform::window {

Layout layoutPicture(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                     bool squarePixels) {
  Layout layout;
  if (outputWidth <= 0 || outputHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
    return layout;
  // The area the picture fills: its own shape or 4:3, as large as the output allows.
  long long shapeW = squarePixels ? pictureWidth : 4, shapeH = squarePixels ? pictureHeight : 3;
  int w, h;
  if (static_cast<long long>(outputWidth) * shapeH <=
      static_cast<long long>(outputHeight) * shapeW) {
    w = outputWidth;
    h = static_cast<int>(outputWidth * shapeH / shapeW);
  } else {
    h = outputHeight;
    w = static_cast<int>(outputHeight * shapeW / shapeH);
  }
  layout.zoom = std::max(1, std::min(w / pictureWidth, h / pictureHeight));
  if (squarePixels && w >= pictureWidth && h >= pictureHeight) {
    // Whole factors only: every pixel an equal square block.
    w = pictureWidth * layout.zoom;
    h = pictureHeight * layout.zoom;
  }
  layout.dest = {(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
  layout.stretch = w != pictureWidth * layout.zoom || h != pictureHeight * layout.zoom;
  return layout;
}

int fittingScale(int desktopWidth, int desktopHeight) {
  // Leave room for the window's title bar and frame.
  constexpr int kDecoration = 48;
  return std::max(1,
                  std::min(desktopWidth / kBaseWidth, (desktopHeight - kDecoration) / kBaseHeight));
}

Rect resizedWindow(Rect window, int width, int height, Rect frame, Rect usable) {
  // One axis: the inside's start for a length, within [low, high) of the desktop less the
  // frame's parts before and after it.
  const auto place = [](int start, int length, int now, int before, int after, int low, int high) {
    const int middle = start + now / 2;
    const int first = low + before, last = high - after - length;
    return std::max(first, std::min(middle - length / 2, last));
  };
  return {place(window.x, width, window.w, frame.x, frame.w, usable.x, usable.x + usable.w),
          place(window.y, height, window.h, frame.y, frame.h, usable.y, usable.y + usable.h), width,
          height};
}

}  // namespace platform::window
