// Reference figures of the machine: memset and memcpy of a 640x480 frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

static void memsetFrame(benchmark::State& state) {
  std::vector<unsigned char> frame(640 * 480);
  for (auto _ : state) {
    std::memset(frame.data(), state.iterations() & 15, frame.size());
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(memsetFrame);

BENCHMARK_MAIN();
