#pragma once
// Where the picture goes in the window and how it is scaled there.
//
// The picture is first enlarged by a whole factor with nearest-neighbour sampling, so every
// source pixel becomes an equal block; only the remaining stretch to the 4:3 shape of a VGA
// monitor is smoothed. With square pixels the picture keeps its own shape instead and is shown
// at the largest whole factor that fits.
namespace platform::window {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Layout {
  int zoom = 1;          // whole-number factor of the sharp first stage
  Rect dest;             // the picture's place in the output; the border colour fills the rest
  bool stretch = false;  // dest is not zoom x the picture: a smoothed second stage is needed
};

Layout layoutPicture(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                     bool squarePixels);

// The window size for a whole-number scale: the 640x480 of a VGA monitor, scale times over.
// Every mode fits it: 640x480 at 1:1, 640x400 and 320x200 stretched to 4:3.
constexpr int kBaseWidth = 640, kBaseHeight = 480;

// The largest scale whose window fits a desktop area of the given size (at least 1).
int fittingScale(int desktopWidth, int desktopHeight);

// Where a window at `window` (its inside, without the frame) goes when it takes the size
// `width` x `height`: its middle stays where it was, moved only as far as it takes to keep the
// window with its frame (`frame`: the frame's left and top as x and y, its right and bottom as
// w and h) on the desktop's `usable` area, or its top-left corner there when it is larger.
Rect resizedWindow(Rect window, int width, int height, Rect frame, Rect usable);

}  // namespace platform::window
