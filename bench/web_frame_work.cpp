// promo's animation frame as bench_promo's frameWork measures it natively, compiled into the
// page's WebAssembly (with the page's build options): one frame's work with a ticker step, on a
// host that does nothing. Prints "frameWork fraction_of_tick F" to the console.
#include <chrono>
#include <cstdio>

#include "bench/promo_animation.h"
#include "pc/clock.h"
#include "pc/host.h"
#include "services/services.h"

namespace {

class QuietHost : public pc::Host {
 public:
  void update(const pc::Screen&) override {}
  std::optional<pc::KeyEvent> nextKey() override { return std::nullopt; }
  std::uint32_t ticks() override { return pc::kNoonTicks; }
  void wait(pc::WaitFor, const pc::Screen&) override {}
  void startTone(double, double) override {}
  int finish(const pc::Screen&, const pc::Outcome& outcome, const pc::Stop* stop) override {
    return pc::exitStatus(outcome, stop);
  }
};

}  // namespace

int main() {
  QuietHost host;
  svc::Services s(host);
  promo::State st;
  bench::setUpAnimation(s, st);
  auto frame = [&] { bench::animationFrame(s, st); };
  for (int i = 0; i < 2000; ++i) frame();  // the engine's optimising compiler takes over
  constexpr int kFrames = 20000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) frame();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  std::printf("frameWork fraction_of_tick %.9f\n", spent.count() / kFrames / pc::kSecondsPerTick);
  return 0;
}
