// The drawing at --speed period: how long each of promo's drawing phases, hunchlot's screens
// and an animation frame take on the period PC, read from the headless host's virtual clock
// (ticks) and from the cost the services report (seconds, exact).
//
//   bench_period            prints one line per phase: ticks, seconds, and the checks the
//                           calibration must meet (promo's phases 4..12 s together, each at
//                           least 0.5 s; hunchlot's screens under 0.2 s; a frame within a tick)
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hunchlot/game.h"
#include "pc/clock.h"
#include "platform/headless/headless_host.h"
#include "promo/promo_parts.h"
#include "services/services.h"
#include "tests/support/watched_host.h"

namespace {

// The headless host at period speed, also adding up the busy time it is handed.
class MeteredHost : public testing_support::WatchedHost {
 public:
  MeteredHost() : WatchedHost(periodHost()) {
    onUpdate = [this](const pc::Screen& screen) { busy += screen.busySeconds; };
    onWait = [this](pc::WaitFor, const pc::Screen& screen) { busy += screen.busySeconds; };
  }
  double busy = 0;

 private:
  static std::unique_ptr<pc::Host> periodHost() {
    platform::HeadlessOptions options;
    options.speed = pc::Speed::period();
    return platform::makeHeadlessHost(options);
  }
};

struct Phase {
  std::string name;
  std::function<void()> run;
  double atLeast = 0, atMost = 1e9;  // seconds the phase must take
};

int measure(MeteredHost& host, svc::Services& s, const std::vector<Phase>& phases, double* total) {
  int failed = 0;
  for (const Phase& phase : phases) {
    const std::uint32_t ticks = host.ticks();
    const double busy = host.busy;
    phase.run();
    s.clockSeconds();  // hands the last call's cost to the host
    const double seconds = host.busy - busy;
    const std::uint32_t took = host.ticks() - ticks;
    const bool ok = seconds >= phase.atLeast && seconds <= phase.atMost;
    failed += !ok;
    if (total) *total += seconds;
    std::printf("  %-34s %5u ticks %8.3f s   %s\n", phase.name.c_str(), took, seconds,
                ok ? "ok" : "OUT OF RANGE");
  }
  return failed;
}

}  // namespace

int main() {
  int failed = 0;
  {
    std::printf(
        "promo, drawing phases (each >= 0.5 s, together 4..12 s; each sweep over two display "
        "frames):\n");
    MeteredHost host;
    svc::Services s(host);
    promo::State st;
    double total = 0;
    const double half = 0.5;
    failed += measure(host, s,
                      {{"start and mode switch", [&] { promo::openScreen(s, st); }},
                       {"funnel", [&] { promo::drawFunnel(s, st); }, half},
                       {"ring disc",
                        [&] {
                          s.setViewport(0, 0, 319, 199, true);
                          promo::initRedLevels(st);
                          promo::drawRingDisc(s);
                        },
                        half},
                       {"logo: magnified, outlined, shaded",
                        [&] {
                          promo::magnifyWord(s);
                          promo::outlineShape(s);
                          promo::shadeShape(s);
                        },
                        half},
                       {"palette sweep 1", [&] { promo::paletteSweep1(s); }, 2 / pc::kRefreshHz},
                       {"palette sweep 2",
                        [&] {
                          s.drawLine(0, 0, 320, 10, 0, svc::filledBox);
                          promo::paletteSweep2(s);
                        },
                        2 / pc::kRefreshHz},
                       {"palette sweep 3", [&] { promo::paletteSweep3(s); }, 2 / pc::kRefreshHz},
                       {"banner and ticker set up", [&] { promo::startAnimation(s, st); }}},
                      &total);
    const bool ok = total >= 4 && total <= 12;
    failed += !ok;
    std::printf("  %-34s             %8.3f s   %s\n", "together", total,
                ok ? "ok" : "OUT OF RANGE");

    std::printf("promo, one animation frame (within a tick, %.1f ms):\n",
                pc::kSecondsPerTick * 1e3);
    const double tick = pc::kSecondsPerTick;
    failed += measure(host, s,
                      {{"frame with ticker step",
                        [&] {
                          promo::animationStep(s, st);
                          promo::tickerStep(s, st);
                        },
                        0, tick / 4},
                       {"frame without", [&] { promo::animationStep(s, st); }, 0, tick / 4}},
                      nullptr);
  }
  {
    std::printf("hunchlot (each screen under 0.2 s):\n");
    MeteredHost host;
    svc::Services s(host);
    s.startProgram();
    failed += measure(host, s,
                      {{"title", [&] { hunchlot::drawTitleScreen(s); }, 0, 0.2},
                       {"game screen",
                        [&] {
                          s.clearScreen();
                          hunchlot::writeRulesHeader(s);
                        },
                        0, 0.2}},
                      nullptr);
  }
  std::printf(failed ? "some figures out of range\n" : "all figures in range\n");
  return failed ? 1 : 0;
}
