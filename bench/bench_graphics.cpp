// Graphics services against plain memory operations on the same bytes, both measured in the
// same run, each as its best batch of calls. Each benchmark reports its time divided by the
// baseline's as time_ratio (and the inverse as rate_ratio), and names the baseline:
//   funnel        1,610 ellipses of promo's funnel, mode 7, viewport (0,0)-(319,179)
//                 against memset of the 320x200 frame
//   fillScreen    flood fill of a whole 640x480 screen against memset of the same bytes;
//                 rate_ratio = fill pixels per second / memset bytes per second (goal >= 0.25)
//   tickerShift   captureBlock (16,180)-(311,199) and placeBlock at (8,180) against moving the
//                 same 296x20 pixels 8 to the left with memmove
//   toRgb/N       a 640x480 frame through palette registers and DAC into 32-bit pixels, as a
//                 window host shows it, against memcpy of the 32-bit frame (goal <= 3):
//                 N = 0 one table lookup per pixel, N = 1 the hosts' conversion (toArgb32)
// funnel also reports tick_share, its time as a share of one clock tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "pc/clock.h"
#include "pc/render.h"
#include "services/services.h"
#include "tests/support/test_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best time of one call of f over several batches of about a millisecond each.
template <class F>
double bestSeconds(F&& f) {
  int calls = 1;
  for (;;) {
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    if (std::chrono::duration<double>(Clock::now() - start).count() > 1e-3) break;
    calls *= 2;
  }
  double best = 1e9;
  for (int batch = 0; batch < 15; ++batch) {
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) f(i);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / calls);
  }
  return best;
}

// Runs the timed loop, then reports the best batch of the work against the best batch of the
// baseline, so that both are measured alike.
template <class F>
void measure(benchmark::State& state, double baseline, F&& work) {
  std::int64_t i = 0;
  for (auto _ : state) work(i++);
  const double each = bestSeconds([&](int) { work(i++); });
  state.counters["time_ratio"] = each / baseline;
  state.counters["rate_ratio"] = baseline / each;
}

void memsetFrame(std::vector<std::uint8_t>& frame, int i) {
  std::memset(frame.data(), i & 15, frame.size());
  benchmark::DoNotOptimize(frame.data());
  benchmark::ClobberMemory();
}

void funnel(benchmark::State& state) {
  std::vector<std::uint8_t> frame(320 * 200);
  const double baseline = bestSeconds([&](int i) { memsetFrame(frame, i); });
  testing_support::TestHost host;
  svc::Services s(host);
  s.startProgram();
  s.setScreenMode(7);
  s.setViewport(0, 0, 319, 179, true);
  measure(state, baseline, [&](std::int64_t) {
    int colour = 0;
    float radius = 5;
    for (int y = 200; y >= 40; --y) {
      if (++colour == 6) colour = 1;
      radius = radius / 1.003f;
      for (int n = 0; n < 10; ++n) {
        s.drawCircle(160, y, radius, colour, 0.5);
        radius = radius * 1.003f;
      }
    }
    benchmark::DoNotOptimize(s.screen().pixels.data());
  });
  state.counters["baseline_us"] = baseline * 1e6;
  state.counters["tick_share"] =
      static_cast<double>(state.counters["time_ratio"]) * baseline / pc::kSecondsPerTick;
}
BENCHMARK(funnel)->Unit(benchmark::kMillisecond)->UseRealTime();

void fillScreen(benchmark::State& state) {
  std::vector<std::uint8_t> frame(640 * 480);
  const double baseline = bestSeconds([&](int i) { memsetFrame(frame, i); });
  testing_support::TestHost host;
  svc::Services s(host);
  s.startProgram();
  s.setScreenMode(12);
  // Each fill repaints the whole uniform screen in the other colour.
  measure(state, baseline, [&](std::int64_t i) {
    const int colour = 1 + static_cast<int>(i & 1);
    s.fillRegion(320, 240, colour, colour);
    benchmark::DoNotOptimize(s.screen().pixels.data());
  });
  state.SetItemsProcessed(state.iterations() * 640 * 480);
  state.counters["baseline_us"] = baseline * 1e6;
}
BENCHMARK(fillScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

void tickerShift(benchmark::State& state) {
  testing_support::TestHost host;
  svc::Services s(host);
  s.startProgram();
  s.setScreenMode(7);
  for (int x = 0; x < 320; ++x) s.drawLine(x, 180, x, 199, x * 7, svc::filledBox);

  std::vector<std::uint8_t> frame(s.screen().pixels);
  const double baseline = bestSeconds([&](int) {
    for (int y = 180; y < 200; ++y) std::memmove(&frame[y * 320 + 8], &frame[y * 320 + 16], 296);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  });

  svc::Array store(2);
  s.allocateArray(store, 0, 2496);
  measure(state, baseline, [&](std::int64_t) {
    s.captureBlock(16, 180, 311, 199, store);
    s.placeBlock(8, 180, store, svc::blockReplace);
    benchmark::DoNotOptimize(s.screen().pixels.data());
  });
  state.counters["baseline_us"] = baseline * 1e6;
}
BENCHMARK(tickerShift)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a host does with a rendered picture: every index through the 16 colours it shows now,
// into 0xAARRGGBB pixels, one lookup per pixel (the reference for the host's conversion).
void toPixels32Plain(const pc::Picture& picture, std::uint32_t* out) {
  std::uint32_t lut[16];
  for (int c = 0; c < 16; ++c) {
    const auto& rgb = picture.colours[c];
    lut[c] = 0xFF000000u | (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
  }
  const std::uint8_t* in = picture.indices.data();
  for (std::size_t i = 0; i < picture.indices.size(); ++i) out[i] = lut[in[i] & 15];
}

void toPixels32(const pc::Picture& picture, std::uint32_t* out) {
  pc::toArgb32(picture, out, static_cast<std::size_t>(picture.width));
}

void toRgb(benchmark::State& state) {
  std::vector<std::uint32_t> source(640 * 480, 0x00AA5500u), target(640 * 480);
  const double baseline = bestSeconds([&](int) {
    std::memcpy(target.data(), source.data(), source.size() * 4);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  });

  testing_support::TestHost host;
  svc::Services s(host);
  s.startProgram();
  s.setScreenMode(12);
  for (int i = 0; i < 60; ++i) s.drawCircle(320, 240, 4 * i, i);
  pc::Picture picture;
  pc::renderPicture(s.screen(), true, false, picture);
  std::vector<std::uint32_t> plain(640 * 480);
  toPixels32Plain(picture, plain.data());
  toPixels32(picture, target.data());
  if (plain != target) state.SkipWithError("the two conversions disagree");
  const auto convert = state.range(0) ? toPixels32 : toPixels32Plain;
  measure(state, baseline, [&](std::int64_t) {
    pc::renderPicture(s.screen(), true, false, picture);
    convert(picture, target.data());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  });
  state.counters["baseline_us"] = baseline * 1e6;
}
BENCHMARK(toRgb)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
