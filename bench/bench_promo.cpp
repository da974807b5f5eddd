// The advertisement screen against its clock tick (pc::kSecondsPerTick, 54.9 ms): the counter
// fraction_of_tick is the wall time of one iteration divided by a tick.
//   drawingPhases  from the start and mode switch to the first frame's clock wait (goal < 20 ms)
//   frameWork      one frame's work with a ticker step: DAC upload, banner, levels (goal < 0.1 %)
//   tickerCycle    2,950 frames, one whole ticker cycle, under the headless host's virtual
//                  clock (goal < 1 s); its fraction_of_tick is per frame
//   headlessDay    the whole program for 24 virtual hours on the headless host, as
//                  `promo --headless` runs it: frames_per_second (goal >= 1,000,000) and
//                  seconds (goal < 2), over the three days it runs; seconds_min and
//                  seconds_median are its fastest and its median day, frames_per_second_median
//                  the median day's rate; ratio_to_memcpy is a frame's time against copying the
//                  pixels its blocks move (a banner and half a ticker strip), measured alongside
//   frameTimeOverADay  a day from 23:00:00 on the test host: late_to_early is the processor time
//                  of the thread over the day's last hour against its first hour after
//                  midnight, each one frame per tick (goal < 1.5: the work per frame does not
//                  grow with the run)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/promo_animation.h"
#include "pc/clock.h"
#include "platform/headless/headless_host.h"
#include "promo/promo.h"
#include "services/services.h"
#include "tests/support/test_host.h"

namespace {

constexpr double kTick = pc::kSecondsPerTick;

using Clock = std::chrono::steady_clock;

// Wall time of the loop over iterations x ticks: the share of the budget of `ticks` clock
// ticks that one iteration uses.
void reportAgainstTick(benchmark::State& state, Clock::time_point start, double ticks = 1) {
  std::chrono::duration<double> spent = Clock::now() - start;
  state.counters["fraction_of_tick"] =
      benchmark::Counter(spent.count() / (kTick * ticks), benchmark::Counter::kAvgIterations);
}

void drawingPhases(benchmark::State& state) {
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    testing_support::TestHost host;
    host.setWaitLimit(0);  // stops the run at the first frame's clock wait
    svc::Services s(host);
    try {
      promo::runAdvertisement(s);
    } catch (const pc::Stop&) {
    }
    benchmark::DoNotOptimize(s.screen().pixels.data());
  }
  reportAgainstTick(state, start);
}
BENCHMARK(drawingPhases)->Unit(benchmark::kMillisecond)->UseRealTime();

void frameWork(benchmark::State& state) {
  testing_support::TestHost host;
  svc::Services s(host);
  promo::State st;
  bench::setUpAnimation(s, st);
  Clock::time_point start = Clock::now();
  for (auto _ : state) bench::animationFrame(s, st);
  benchmark::DoNotOptimize(s.screen().pixels.data());
  reportAgainstTick(state, start);
}
BENCHMARK(frameWork)->Unit(benchmark::kMicrosecond)->UseRealTime();

void tickerCycle(benchmark::State& state) {
  Clock::time_point start = Clock::now();
  for (auto _ : state) {
    platform::HeadlessOptions options;
    options.ticks = 2950;  // stops at the wait of frame 2951
    options.programName = "promo";
    std::unique_ptr<pc::Host> host = platform::makeHeadlessHost(options);
    svc::Services s(*host);
    try {
      promo::runAdvertisement(s);
    } catch (const pc::Stop&) {
    }
    benchmark::DoNotOptimize(s.screen().pixels.data());
  }
  reportAgainstTick(state, start, 2950);  // per frame
}
BENCHMARK(tickerCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

void headlessDay(benchmark::State& state) {
  // The baseline: memcpy of the bytes a frame's blocks cover, 201 x 9 + (296 x 20) / 2.
  std::vector<std::uint8_t> from(64000, 1), to(64000);
  constexpr std::size_t kFrameBytes = 201 * 9 + 296 * 20 / 2;
  double frameSeconds = 0, copySeconds = 0;
  std::uint64_t frames = 0;
  std::vector<double> days;
  for (auto _ : state) {
    platform::HeadlessOptions options;
    options.startTicks = pc::ticksAtSecond(23 * 3600);  // over midnight
    options.programName = "promo";
    std::unique_ptr<pc::Host> host = platform::makeHeadlessHost(options);
    svc::Services s(*host);
    Clock::time_point start = Clock::now();
    try {
      promo::runAdvertisement(s);
    } catch (const pc::Stop&) {
    }
    days.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    frameSeconds += days.back();
    frames += pc::kTicksPerDay;
    benchmark::DoNotOptimize(s.screen().pixels.data());

    start = Clock::now();
    for (int i = 0; i < 100000; ++i) {
      std::memcpy(to.data() + (i & 1023), from.data() + (i & 511), kFrameBytes);
      benchmark::DoNotOptimize(to.data());
    }
    copySeconds += std::chrono::duration<double>(Clock::now() - start).count() / 100000;
  }
  const double perFrame = frameSeconds / static_cast<double>(frames);
  state.counters["frames_per_second"] = 1 / perFrame;
  state.counters["seconds"] = frameSeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_memcpy"] =
      perFrame / (copySeconds / static_cast<double>(state.iterations()));
  std::sort(days.begin(), days.end());
  const double median = days[days.size() / 2];
  state.counters["seconds_min"] = days.front();
  state.counters["seconds_median"] = median;
  state.counters["frames_per_second_median"] = static_cast<double>(pc::kTicksPerDay) / median;
}
BENCHMARK(headlessDay)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void frameTimeOverADay(benchmark::State& state) {
  constexpr std::uint64_t kHour = pc::kTicksPerDay / 24;
  constexpr std::uint64_t kFirstFrom = 2 * kHour, kLastFrom = pc::kTicksPerDay - kHour;
  double early = 0, late = 0;
  for (auto _ : state) {
    testing_support::TestHost host(pc::ticksAtSecond(23 * 3600));
    double from = 0;
    // Called once per tick, before the clock moves on from host.elapsed().
    host.onWait = [&](pc::WaitFor, const pc::Screen&) {
      const std::uint64_t tick = host.elapsed();
      if (tick == kFirstFrom || tick == kLastFrom) from = threadSeconds();
      if (tick == kFirstFrom + kHour) early += threadSeconds() - from;
      if (tick == pc::kTicksPerDay - 1) late += threadSeconds() - from;
    };
    svc::Services s(host);
    try {
      promo::runAdvertisement(s);
    } catch (const pc::Stop&) {
    }
    benchmark::DoNotOptimize(s.screen().pixels.data());
  }
  state.counters["late_to_early"] = early > 0 ? late / early : 0;
}
BENCHMARK(frameTimeOverADay)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
