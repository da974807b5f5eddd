// What --record costs: promo run headless for 1,000 ticks, once as it is and once recorded as
// a GIF, one after the other in each iteration so that both see the same machine. The cost is
// set against the real time those ticks take in a live run (54.9 s), which is what a recording
// slows: the headless run itself takes a few microseconds a tick.
//   frame_us         (recorded run - plain run) / frames: the recorder's time a frame (goal: at
//                    most 30)
//   core_share       the recorder's time over the 54.9 s of the live run: the share of a core
//                    recording costs (goal: at most 0.001)
//   time_ratio       recorded run / plain run, both headless (for reference, no goal)
//   bytes_per_frame  the GIF's size / its frames (goal: at most 2,048 on average)
//   bytes_per_tick   the GIF's size / the 1,000 ticks
//   frames           frames in the GIF
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/headless/headless_host.h"
#include "promo/promo.h"
#include "services/services.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kTicks = 1000;

// One headless run of promo; returns its wall time in seconds.
double runPromo(const std::string& recordPath) {
  const Clock::time_point start = Clock::now();
  platform::HeadlessOptions options;
  options.ticks = kTicks;
  options.programName = "promo";
  options.recordPath = recordPath;
  std::unique_ptr<pc::Host> host = platform::makeHeadlessHost(options);
  svc::Services s(*host);
  const pc::Stop* stop = nullptr;
  pc::Stop stopped;
  try {
    promo::runAdvertisement(s);
  } catch (const pc::Stop& e) {
    stopped = e;
    stop = &stopped;
  }
  host->finish(s.screen(), {}, stop);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void recordPromo(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("bench_recording_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string gif = (dir / "promo.gif").string();
  double plain = 0, recorded = 0;
  for (auto _ : state) {
    plain += runPromo("");
    recorded += runPromo(gif);
  }
  const double bytes = static_cast<double>(fs::file_size(gif));
  int error = 0, frames = 0;
  if (GifFileType* decoded = DGifOpenFileName(gif.c_str(), &error)) {
    if (DGifSlurp(decoded) == GIF_OK) frames = decoded->ImageCount;
    DGifCloseFile(decoded, &error);
  }
  fs::remove_all(dir);
  const double runs = static_cast<double>(state.iterations());
  const double recorder = (recorded - plain) / runs;
  const double liveSeconds = static_cast<double>(kTicks) * 65536 / 1193182;
  state.counters["frame_us"] = frames > 0 ? recorder / frames * 1e6 : 0;
  state.counters["core_share"] = recorder / liveSeconds;
  state.counters["time_ratio"] = recorded / plain;
  state.counters["plain_ms"] = benchmark::Counter(plain * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["recorded_ms"] =
      benchmark::Counter(recorded * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["frames"] = frames;
  state.counters["bytes_per_frame"] = frames > 0 ? bytes / frames : 0;
  state.counters["bytes_per_tick"] = bytes / kTicks;
}
BENCHMARK(recordPromo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
