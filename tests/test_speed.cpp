// Drawing at the period pace: what each service call costs on the period PC, and the headless
// host's clock moved on by that cost (--speed period): promo's drawing caught in the middle,
// the same picture as at once when the animation starts, one frame per tick, and a key typed
// during the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/speed.h"
#include "platform/headless/headless_host.h"
#include "promo/promo.h"
#include "promo/promo_parts.h"
#include "runner/run.h"
#include "services/cost.h"
#include "services/services.h"
#include "support/test_host.h"
#include "support/watched_host.h"

namespace {

constexpr const svc::detail::CostTable& cost = svc::detail::kPeriodCosts;

// Adds up the busy time the services hand over.
class BusyHost : public testing_support::TestHost {
 public:
  double busy = 0;
  BusyHost() {
    onUpdate = [this](const pc::Screen& screen) { busy += screen.busySeconds; };
    onWait = [this](pc::WaitFor, const pc::Screen& screen) { busy += screen.busySeconds; };
  }
};

TEST(CostModel, EachCallCostsWhatTheTableSays) {
  struct Case {
    std::string name;
    std::function<void(svc::Services&)> setup, call;
    double seconds;
  };
  const auto none = [](svc::Services&) {};
  const auto mode7 = [](svc::Services& s) { s.setScreenMode(7); };
  const auto mode12 = [](svc::Services& s) { s.setScreenMode(12); };
  svc::Array block(2, 0, 200);
  const std::vector<Case> cases = {
      // Pure value functions and state without pixels cost nothing.
      {"values", none,
       [](svc::Services& s) {
         s.toInteger(2.5);
         s.substring("abc", 1, 2);
         s.nextRandom(1);
         s.moveCursor(3, 3);
       },
       0},
      {"text characters", none, [](svc::Services& s) { s.printText("abcd"); }, 4 * cost.textChar},
      {"text scroll", none,
       [](svc::Services& s) {
         s.moveCursor(24, 1);
         s.endLine();
       },
       cost.screenByte * 2 * 80 * 24},
      {"text clear", none, [](svc::Services& s) { s.clearScreen(); },
       cost.screenByte * 2 * 80 * 25},
      {"mode switch", none, mode7, cost.modeSwitch},
      {"same mode again", mode7, mode7, 0},
      {"graphics characters", mode7, [](svc::Services& s) { s.printText("ab"); },
       2 * cost.graphicsChar},
      {"graphics clear of a viewport", mode7,
       [](svc::Services& s) {
         s.setViewport(0, 0, 79, 9, true);
         s.clearScreen();
       },
       cost.screenByte * 80 * 10 / 8},
      {"pixel", mode7, [](svc::Services& s) { s.setPixel(3, 4, 5); }, cost.call + cost.plot},
      {"pixel outside", mode7, [](svc::Services& s) { s.setPixel(-3, 4, 5); }, cost.call},
      {"pixel read", mode7, [](svc::Services& s) { s.pixelColor(3, 4); },
       cost.call + cost.pixelRead},
      {"box, clipped to 20 x 10", mode7,
       [](svc::Services& s) { s.drawLine(300, 190, 400, 250, 5, svc::filledBox); },
       cost.call + 10 * cost.spanRow + 200 * cost.spanPixel},
      // Radius 1 at aspect 1: the walk takes 2 steps of four points each.
      {"smallest circle", mode12, [](svc::Services& s) { s.drawCircle(100, 100, 1, 3); },
       cost.call + cost.circleSetup + 2 * cost.circleStep + 8 * cost.plot},
      {"two boxes", mode12,
       [](svc::Services& s) {
         s.drawLine(9, 9, 13, 13, 4, svc::filledBox);
         s.drawLine(10, 10, 12, 12, 0, svc::filledBox);
       },
       2 * cost.call + 8 * cost.spanRow + 34 * cost.spanPixel},
      {"capture 21 x 11: 3 bytes a plane row", mode7,
       [&block](svc::Services& s) { s.captureBlock(0, 0, 20, 10, block); },
       cost.call + 3 * 4 * 11 * cost.blockByte},
      {"place it", mode7,
       [&block](svc::Services& s) { s.placeBlock(100, 100, block, svc::blockXor); },
       cost.call + 3 * 4 * 11 * cost.blockByte},
      {"palette registers", mode7,
       [](svc::Services& s) {
         s.setPaletteEntry(1, 2);
         s.setPaletteEntry(2, -1);  // -1 leaves the register alone
         s.setColors(std::nullopt, 3);
       },
       2 * cost.paletteRegister},
      {"DAC writes", mode7,
       [](svc::Services& s) {
         s.writePort(0x3C8, 1);
         for (int v : {1, 2, 3}) s.writePort(0x3C9, v);
       },
       4 * cost.dacWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusyHost host;
    svc::Services s(host);
    s.startProgram();
    c.setup(s);
    s.clockSeconds();  // hands over what the setup cost
    host.busy = 0;
    c.call(s);
    s.clockSeconds();
    EXPECT_NEAR(host.busy, c.seconds, 1e-12);
  }

  // A fill: a 5 x 5 square of colour 4 with a 3 x 3 inside; filling the inside paints 3 spans
  // of 3 pixels.
  BusyHost host;
  svc::Services s(host);
  s.startProgram();
  s.setScreenMode(12);
  s.drawLine(9, 9, 13, 13, 4, svc::filledBox);
  s.drawLine(10, 10, 12, 12, 0, svc::filledBox);
  s.clockSeconds();
  host.busy = 0;
  s.fillRegion(11, 11, 2, 4);
  s.clockSeconds();
  EXPECT_NEAR(host.busy, cost.call + 3 * cost.spanRow + 9 * cost.fillPixel, 1e-12);

  // A circle wholly outside the screen walks as many steps as one inside but plots nothing.
  auto circleCost = [](double x) {
    BusyHost h;
    svc::Services g(h);
    g.startProgram();
    g.setScreenMode(12);
    g.clockSeconds();
    h.busy = 0;
    g.drawCircle(x, 100, 10, 3);
    g.clockSeconds();
    return h.busy;
  };
  const double inside = circleCost(100), outside = circleCost(-50);
  const double steps = (outside - cost.call - cost.circleSetup) / cost.circleStep;
  EXPECT_GT(steps, 10);
  EXPECT_NEAR(steps, std::round(steps), 1e-6);
  EXPECT_NEAR(inside - outside, 4 * std::round(steps) * cost.plot, 1e-12);
}

// ---- headless at --speed period ----

// What a run of promo on the headless host showed: the screen at the end, the updates handed
// to the host, and the tick count and screen at the first clock wait (when promo's animation
// starts).
struct PromoRun {
  pc::Screen screen;
  long updates = 0;
  std::optional<std::uint32_t> firstTickWait;
  std::optional<pc::Screen> atFirstTickWait;
  int status = -1;
  int tickWaits = 0;  // clock waits: one per animation frame
};

// A run of promo on the headless host; without a tick limit or keys it stops when the
// animation starts.
PromoRun runPromo(pc::Speed speed, std::optional<std::uint64_t> ticks,
                  const std::string& keys = "") {
  platform::HeadlessOptions options;
  options.speed = speed;
  options.ticks = ticks;
  options.keys = keys;
  const bool stopAtFirstTickWait = !ticks && keys.empty();
  PromoRun run;
  auto host = std::make_unique<testing_support::WatchedHost>(platform::makeHeadlessHost(options));
  pc::Host& watched = *host;
  host->onUpdate = [&run](const pc::Screen&) { ++run.updates; };
  host->onWait = [&](pc::WaitFor what, const pc::Screen& screen) {
    if (what != pc::WaitFor::Tick) return;
    ++run.tickWaits;
    if (run.firstTickWait) return;
    run.firstTickWait = watched.ticks();
    run.atFirstTickWait = screen;
    if (stopAtFirstTickWait) throw pc::Stop{pc::StopReason::Ticks};
  };
  host->onFinish = [&run](const pc::Screen& screen, const pc::Outcome&, const pc::Stop*) {
    run.screen = screen;
  };
  run.status = runner::runOnHost(std::move(host), promo::runAdvertisement);
  return run;
}

bool samePicture(const pc::Screen& a, const pc::Screen& b) {
  return a.mode == b.mode && a.pixels == b.pixels && a.chars == b.chars && a.attrs == b.attrs &&
         a.palette == b.palette && a.dac == b.dac;
}

// Stops the run after `limit` updates, as the headless host does when the clock passes --ticks
// during a drawing call.
class StopAfterUpdates : public testing_support::TestHost {
 public:
  explicit StopAfterUpdates(long limit) {
    onUpdate = [this, limit](const pc::Screen&) {
      if (++seen_ == limit) throw pc::Stop{pc::StopReason::Ticks};
    };
  }

 private:
  long seen_ = 0;
};

TEST(PeriodSpeed, SnapshotsDuringTheDrawingShowWhatTheCallsSoFarDrew) {
  const PromoRun instant = runPromo(pc::Speed::instant(), 0);
  const PromoRun whole = runPromo(pc::Speed::period(), std::nullopt);
  ASSERT_TRUE(whole.firstTickWait);
  const std::uint32_t drawing = *whole.firstTickWait - pc::kNoonTicks;
  // Through every phase: the funnel, the ring disc, the logo, the palette sweeps.
  std::optional<pc::Screen> previous;
  // (The first ellipses lie below the viewport: nothing shows for the first ticks.)
  for (std::uint64_t ticks = 20; ticks < drawing; ticks += 6) {
    SCOPED_TRACE(ticks);
    const PromoRun period = runPromo(pc::Speed::period(), ticks);
    EXPECT_EQ(period.status, 0);
    EXPECT_FALSE(period.firstTickWait) << "the drawing phases were over";
    // The same calls, stopped after as many updates, leave the same picture: what was drawn
    // so far and nothing else.
    StopAfterUpdates host(period.updates);
    svc::Services s(host);
    try {
      promo::runAdvertisement(s);
      ADD_FAILURE() << "ran to the end";
    } catch (const pc::Stop&) {
    }
    EXPECT_TRUE(samePicture(s.screen(), period.screen));
    EXPECT_FALSE(samePicture(period.screen, *instant.atFirstTickWait));
    if (previous) {
      EXPECT_FALSE(samePicture(period.screen, *previous)) << "nothing moved";
    }
    previous = period.screen;
  }
  // The funnel grows: a later snapshot has more of it.
  auto drawn = [](const pc::Screen& screen) {
    long count = 0;
    for (int y = 0; y < 180; ++y)
      for (int x = 0; x < 320; ++x) count += screen.pixels[y * 320 + x] != 0;
    return count;
  };
  const long early = drawn(runPromo(pc::Speed::period(), 20).screen);
  const long later = drawn(runPromo(pc::Speed::period(), 50).screen);
  EXPECT_GT(early, 0);
  EXPECT_GT(later, early);
}

TEST(PeriodSpeed, AnimationStartsOnTheSamePictureAndRunsOneFramePerTick) {
  const PromoRun instant = runPromo(pc::Speed::instant(), 0);
  const PromoRun period = runPromo(pc::Speed::period(), std::nullopt);
  ASSERT_TRUE(instant.firstTickWait && period.firstTickWait);
  EXPECT_TRUE(samePicture(*period.atFirstTickWait, *instant.atFirstTickWait));
  // The drawing phases took 4 to 12 seconds of the virtual clock.
  const std::uint32_t start = pc::kNoonTicks;
  const std::uint32_t drawing = *period.firstTickWait - start;
  EXPECT_GE(drawing * pc::kSecondsPerTick, 4.0);
  EXPECT_LE(drawing * pc::kSecondsPerTick, 12.0);
  EXPECT_EQ(*instant.firstTickWait, start);

  // Frame n of the animation is shown n ticks after it starts, at either speed.
  for (std::uint64_t n : {1u, 2u, 7u, 40u, 333u}) {
    SCOPED_TRACE(n);
    const PromoRun a = runPromo(pc::Speed::instant(), n);
    const PromoRun b = runPromo(pc::Speed::period(), drawing + n);
    EXPECT_TRUE(samePicture(a.screen, b.screen));
  }
  // Twice as fast: the drawing takes about half the time, the frames still one per tick.
  const PromoRun twice = runPromo(pc::Speed{2}, std::nullopt);
  const std::uint32_t fast = *twice.firstTickWait - start;
  EXPECT_NEAR(fast, drawing / 2.0, 2);
  EXPECT_TRUE(samePicture(runPromo(pc::Speed{2}, fast + 9).screen,
                          runPromo(pc::Speed::instant(), 9).screen));
}

TEST(PeriodSpeed, AKeyTypedDuringTheDrawingEndsAfterTheFirstFrame) {
  const PromoRun period = runPromo(pc::Speed::period(), std::nullopt, "x");
  ASSERT_TRUE(period.firstTickWait);
  EXPECT_EQ(period.status, 0);
  EXPECT_EQ(period.screen.mode, 0);  // ended: back on the text screen
  // As at once: the first frame's poll, one tick after the animation starts, reads it.
  const PromoRun instant = runPromo(pc::Speed::instant(), std::nullopt, "x");
  ASSERT_TRUE(instant.firstTickWait);
  EXPECT_EQ(instant.status, 0);
  EXPECT_EQ(period.tickWaits, 1);
  EXPECT_EQ(instant.tickWaits, 1);
  EXPECT_TRUE(samePicture(period.screen, instant.screen));
}

TEST(PeriodSpeed, SpeedsReadFromTheCommandLine) {
  struct Case {
    const char* text;
    std::optional<double> factor;
  } cases[] = {{"instant", 0},
               {"period", 1},
               {"2", 2},
               {"0.5", 0.5},
               {"1000000", 1e6},
               {"0", std::nullopt},
               {"-1", std::nullopt},
               {"fast", std::nullopt},
               {"", std::nullopt},
               {"1e3", std::nullopt},
               {"nan", std::nullopt},
               {"inf", std::nullopt},
               {"2x", std::nullopt},
               {"1000001", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<pc::Speed> speed = pc::parseSpeed(c.text);
    ASSERT_EQ(speed.has_value(), c.factor.has_value());
    if (speed) {
      EXPECT_EQ(speed->factor, *c.factor);
    }
  }
}

}  // namespace
