// The window's picture on the processor (no graphics accelerator): composing a whole frame
// through the palette and DAC, the whole-factor enlargement and the 4:3 stretch, against
// memcpy of the same output pixels measured in the same run; and a one-cell change against
// the whole frame. The text screen is full of characters, the graphics pictures change colour
// at every pixel.
//   bench_window_compose [ROUNDS]
// Prints min and median of each ratio over the rounds; exits 1 when a median misses its goal
// (whole frame at most 2x memcpy, one cell at most 1/50 of the whole frame).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/render.h"
#include "platform/window/layout.h"
#include "platform/window/scaler.h"

namespace {

using platform::window::Rect;
using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  int pictureW, pictureH;  // 640x400 text screen, 320x200 and 640x480 graphics
  int outW, outH;          // the window's pixels
};

// Seconds per call of `f`, timed over enough calls to take about 20 ms.
template <class F>
double timePerCall(F&& f) {
  int n = 1;
  for (;;) {
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) f();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds > 0.02) return seconds / n;
    n *= 2;
  }
}

// The text screen full of characters in many colours: every cell a glyph.
std::vector<std::uint8_t> textPicture() {
  pc::Screen screen;
  screen.chars.resize(80 * 25);
  screen.attrs.resize(80 * 25);
  for (std::size_t i = 0; i < screen.chars.size(); ++i) {
    screen.chars[i] = static_cast<std::uint8_t>(33 + i * 7 % 200);
    screen.attrs[i] = static_cast<std::uint8_t>(1 + i / 80 % 15);
  }
  pc::Picture picture;
  pc::renderPicture(screen, true, false, picture);
  return picture.indices;
}

// A graphics picture where no two neighbouring pixels are alike: the most work per pixel.
std::vector<std::uint8_t> noise(int width, int height) {
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint8_t>((i * 7 + i / 641 + i / 3) % 16);
  return picture;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const Case cases[] = {
      {"text 640x400 in 640x480 (scale 1)", 640, 400, 640, 480},
      {"320x200 in 640x480 (scale 1)", 320, 200, 640, 480},
      {"640x480 in 640x480 (scale 1)", 640, 480, 640, 480},
      {"text 640x400 in 2560x1920 (scale 4)", 640, 400, 2560, 1920},
      {"320x200 in 2560x1920 (scale 4)", 320, 200, 2560, 1920},
      {"text 640x400 full screen 2560x1440", 640, 400, 2560, 1440},
      {"640x480 full screen 2560x1440", 640, 480, 2560, 1440},
  };
  std::uint32_t colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = 0xFF000000u | (i * 0x10u << 16) | (i * 0x0Bu << 8) | i;
  bool missed = false;
  std::printf("%-40s %21s %21s %8s %8s\n", "case", "frame/memcpy min med", "cell/frame min med",
              "memcpy", "frame");
  for (const Case& c : cases) {
    std::vector<std::uint8_t> picture =
        c.pictureH == 400 ? textPicture() : noise(c.pictureW, c.pictureH);
    const auto layout =
        platform::window::layoutPicture(c.outW, c.outH, c.pictureW, c.pictureH, false);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(c.outW) * c.outH), copy(out.size());
    platform::window::Scaler scaler;
    scaler.configure(layout, c.pictureW, c.pictureH);
    std::uint32_t* at =
        out.data() + static_cast<std::size_t>(layout.dest.y) * c.outW + layout.dest.x;
    const Rect whole{0, 0, c.pictureW, c.pictureH};
    scaler.compose(picture.data(), colours, whole, at, c.outW);
    std::vector<double> frame, cell, copies, frames;
    for (int r = 0; r < rounds; ++r) {
      const double memcpyTime = timePerCall([&] {
        std::memcpy(copy.data(), out.data(), out.size() * sizeof(std::uint32_t));
        asm volatile("" : : "r"(copy.data()) : "memory");
      });
      const double frameTime = timePerCall([&] {
        scaler.compose(picture.data(), colours, whole, at, c.outW);
        asm volatile("" : : "r"(out.data()) : "memory");
      });
      int k = 0;
      const double cellTime = timePerCall([&] {
        // One 8x16 character cell, somewhere else each time.
        const int x = (k * 8) % c.pictureW, y = ((k / 7) * 16) % (c.pictureH - 15);
        ++k;
        scaler.compose(picture.data(), colours, {x, y, 8, 16}, at, c.outW);
        asm volatile("" : : "r"(out.data()) : "memory");
      });
      frame.push_back(frameTime / memcpyTime);
      copies.push_back(memcpyTime);
      frames.push_back(frameTime);
      cell.push_back(cellTime / frameTime);
    }
    const double frameMed = median(frame), cellMed = median(cell);
    std::printf("%-40s %10.2f %10.2f %10.4f %10.4f %8.1f %8.1f%s\n", c.name,
                *std::min_element(frame.begin(), frame.end()), frameMed,
                *std::min_element(cell.begin(), cell.end()), cellMed, median(copies) * 1e6,
                median(frames) * 1e6, frameMed > 2 || cellMed > 0.02 ? "  over the goal" : "");
    missed = missed || frameMed > 2 || cellMed > 0.02;
  }
  return missed ? 1 : 0;
}
