// Picture rendering runs at every window refresh; the snapshot encoders at the end of a
// headless run.
#include <benchmark/benchmark.h>

#include "kit/png.h"
#include "pc/render.h"

namespace {

// Both multipliers are odd, so any 256 consecutive cells hold every character code and every
// attribute byte once; cell 9 gets character 279 - 256 = 23 and attribute 63.
pc::Screen textScreen() {
  pc::Screen s;
  s.chars.resize(80 * 25);
  s.attrs.resize(80 * 25);
  for (std::size_t i = 0; i < s.chars.size(); ++i) {
    s.chars[i] = static_cast<std::uint8_t>(i * 31);
    s.attrs[i] = static_cast<std::uint8_t>(i * 7);
  }
  return s;
}

pc::Screen graphicsScreen(int width, int height) {
  pc::Screen s;
  // Only the width picks the mode, so callers must pass a height that suits it.
  s.mode = width == 320 ? 7 : 12;
  s.width = width;
  s.height = height;
  s.pixels.resize(static_cast<std::size_t>(width) * height);
  // Neighbouring pixels always differ, and the pattern shifts by one more every 641 pixels: pixel
  // 640 is 0, pixel 641 is 4488 % 16 = 8.
  for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = (i * 7 + i / 641) % 16;
  return s;
}

void BM_RenderText(benchmark::State& state) {
  pc::Screen s = textScreen();
  s.cursorShown = true;
  pc::Picture p;
  for (auto _ : state) {
    pc::renderPicture(s, state.iterations() % 2 == 0, true, p);
    benchmark::DoNotOptimize(p.indices.data());
  }
}
BENCHMARK(BM_RenderText);

void BM_RenderGraphics(benchmark::State& state) {
  pc::Screen s = graphicsScreen(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // Kept outside the loop so that its construction is not timed.
  pc::Picture p;
  for (auto _ : state) {
    pc::renderPicture(s, true, false, p);
    benchmark::DoNotOptimize(p.indices.data());
  }
}
BENCHMARK(BM_RenderGraphics)->Args({320, 200})->Args({640, 480});

void BM_EncodePng(benchmark::State& state) {
  pc::Picture p;
  // Rendered once before the loop, so the timing covers the encoding alone.
  pc::renderPicture(graphicsScreen(640, 480), true, false, p);
  for (auto _ : state) benchmark::DoNotOptimize(pc::encodePng(p));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
