// The logo word: printed small, read back pixel by pixel and redrawn twice as large in colour
// 15, then outlined and shaded by passes that read and write single pixels.
#include "promo/promo_parts.h"

namespace promo {

namespace {
constexpr int shape = 15;  // colour index of logo pixels

bool isShape(svc::Services& s, float x, float y) {
  return s.pixelColor(x, y) == shape;
}
}  // namespace

// Each lit pixel of x 248..320, y 0..10 becomes a 3x3 block at (2(x - 196), 2y + 50); x = 320
// lies off screen and reads -1.
void magnifyWord(svc::Services& s) {
  s.drawLine(0, 0, 320, 10, 0, svc::filledBox);
  s.moveCursor(1, 32);
  s.setColors(13);
  s.printText("MORV");
  s.endLine();
  for (float x = 248; x <= 320; x = x + 1) {
    for (float y = 0; y <= 10; y = y + 1) {
      if (s.pixelColor(x, y) > 0)
        s.drawLine(2 * (x - 196), 2 * y + 50, 2 * (x - 196) + 2, 2 * y + 52, shape, svc::filledBox);
    }
  }
}

// Over x 100..220, y 49..75: every point that is not shape colour is tested against its
// neighbours, and each test that holds writes it, so the last one decides. Colour 47 is stored
// as 15, so points written by that test join the shape for the points visited after them.
void outlineShape(svc::Services& s) {
  for (float x = 100; x <= 220; x = x + 1) {
    for (float y = 49; y <= 75; y = y + 1) {
      if (isShape(s, x, y)) continue;
      if (isShape(s, x + 1, y + 1)) s.setPixel(x, y, 50);
      if (isShape(s, x, y + 1) || isShape(s, x + 1, y)) s.setPixel(x, y, 49);
      if (isShape(s, x - 1, y + 1) || isShape(s, x + 1, y - 1)) s.setPixel(x, y, 48);
      if (isShape(s, x, y - 1) || isShape(s, x - 1, y)) s.setPixel(x, y, 47);
      if (isShape(s, x - 1, y - 1)) s.setPixel(x, y, 46);
    }
  }
}

// Every shape pixel takes a colour that falls by one per row: (81 - y) mod 16.
void shadeShape(svc::Services& s) {
  for (float x = 100; x <= 220; x = x + 1) {
    for (float y = 49; y <= 75; y = y + 1) {
      if (isShape(s, x, y)) s.setPixel(x, y, s.toInteger(32 - (y - 49)));
    }
  }
}

}  // namespace promo
