// Drawing at the period pace: what drawings take on the period PC, and the headless host's
// clock moved on by that time (--speed period): promo's drawing caught in the middle,
// the same picture as at once when the animation starts, one frame per tick, and a key typed
// during the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/speed.h"
#include "pc/clock.h"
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

// The period time of one drawing on a fresh screen in `mode`, after `setup`.
struct Drawing {
  std::function<void(svc::Services&)> setup, call;
};

double periodSeconds(int mode, const Drawing& drawing) {
  BusyHost host;
  svc::Services s(host);
  s.startProgram();
  if (mode != 0) s.setScreenMode(mode);
  if (drawing.setup) drawing.setup(s);
  s.clockSeconds();  // hands over what the set-up cost
  host.busy = 0;
  drawing.call(s);
  s.clockSeconds();
  return host.busy;
}

Drawing box(int x1, int y1, int x2, int y2) {
  return {nullptr, [=](svc::Services& s) { s.drawLine(x1, y1, x2, y2, 5, svc::filledBox); }};
}

// Fills the inside of a w x h rectangle framed in colour 4.
Drawing fillInside(int w, int h) {
  return {[=](svc::Services& s) {
            s.drawLine(99, 99, 100 + w, 100 + h, 4, svc::filledBox);
            s.drawLine(100, 100, 99 + w, 99 + h, 0, svc::filledBox);
          },
          [=](svc::Services& s) { s.fillRegion(100 + w / 2.0, 100 + h / 2.0, 2, 4); }};
}

Drawing print(const std::string& text) {
  return {nullptr, [text](svc::Services& s) { s.printText(text); }};
}

// Drawings whose time follows from the period hardware: display memory takes about 1 us a byte
// (a text cell is 2 bytes; a graphics byte holds 8 pixels and its four planes are written at
// once), and the BIOS sets a palette register in the vertical retrace.
TEST(CostModel, DrawingsTakeWhatThePeriodHardwareTakes) {
  struct Case {
    const char* name;
    int mode;
    Drawing drawing;
    double seconds;
  };
  const auto setMode7 = [](svc::Services& s) { s.setScreenMode(7); };
  const Case cases[] = {
      {"values and the cursor",
       0,
       {nullptr,
        [](svc::Services& s) {
          s.toInteger(2.5);
          s.substring("abc", 1, 2);
          s.nextRandom(1);
          s.moveCursor(3, 3);
        }},
       0},
      {"the mode already set", 7, {nullptr, setMode7}, 0},
      {"text clear: 80 x 25 cells",
       0,
       {nullptr, [](svc::Services& s) { s.clearScreen(); }},
       80 * 25 * 2e-6},
      {"text scroll: 24 rows of 80 cells moved",
       0,
       {[](svc::Services& s) { s.moveCursor(24, 1); }, [](svc::Services& s) { s.endLine(); }},
       24 * 80 * 2e-6},
      {"320 x 200 clear",
       7,
       {nullptr, [](svc::Services& s) { s.clearScreen(); }},
       320 * 200 * 1e-6 / 8},
      {"640 x 480 clear",
       12,
       {nullptr, [](svc::Services& s) { s.clearScreen(); }},
       640 * 480 * 1e-6 / 8},
      {"clear of a 320 x 50 viewport",
       7,
       {[](svc::Services& s) { s.setViewport(0, 0, 319, 49, true); },
        [](svc::Services& s) { s.clearScreen(); }},
       320 * 50 * 1e-6 / 8},
      {"one palette register: one retrace",
       7,
       {nullptr, [](svc::Services& s) { s.setPaletteEntry(1, 2); }},
       1 / pc::kRefreshHz},
      {"a register left alone, one set by the colour call",
       7,
       {nullptr,
        [](svc::Services& s) {
          s.setPaletteEntry(2, -1);
          s.setColors(std::nullopt, 3);
        }},
       1 / pc::kRefreshHz},
      // Charged once, by the port write, not again when the host is shown the new colours.
      {"a DAC entry: its index and three values",
       7,
       {nullptr,
        [](svc::Services& s) {
          s.writePort(0x3C8, 1);
          for (int v : {1, 2, 3}) s.writePort(0x3C9, v);
        }},
       4 * cost.dacWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call's own set-up work is small beside the memory it moves.
    EXPECT_NEAR(periodSeconds(c.mode, c.drawing), c.seconds, c.seconds * 0.01 + 1e-12);
  }
}

// The time grows with what is drawn and what is clipped away costs nothing.
TEST(CostModel, TimeGrowsWithWhatIsDrawn) {
  struct Case {
    const char* name;
    int mode;
    Drawing small, large;
    double ratio;  // large over small
  };
  const auto capture = [](int h) {
    return [h](svc::Services& s) {
      svc::Array block(2, 0, 4000);
      s.captureBlock(0, 0, 63, h - 1, block);
    };
  };
  const Case cases[] = {
      {"a filled box twice as tall", 12, box(100, 100, 199, 149), box(100, 100, 199, 199), 2},
      {"a box half off the screen as its visible half", 12, box(540, 100, 639, 199),
       box(540, 100, 739, 199), 1},
      {"twice the text", 0, print("abcd"), print("abcdefgh"), 2},
      {"twice the graphics text", 7, print("abcd"), print("abcdefgh"), 2},
      {"a flood fill of twice the area", 12, fillInside(100, 50), fillInside(100, 100), 2},
      {"a block twice as tall captured", 7, {nullptr, capture(20)}, {nullptr, capture(40)}, 2},
      {"a block placed back where it was captured",
       7,
       {nullptr, capture(20)},
       {nullptr,
        [](svc::Services& s) {
          svc::Array block(2, 0, 4000);
          s.captureBlock(0, 0, 63, 19, block);
          s.placeBlock(0, 0, block, svc::blockXor);
        }},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double small = periodSeconds(c.mode, c.small);
    EXPECT_GT(small, 0);
    EXPECT_NEAR(periodSeconds(c.mode, c.large) / small, c.ratio, 0.02 * c.ratio);
  }

  // A circle wholly off the screen walks its outline as one on it does but plots nothing: the
  // difference is about one plot per pixel the circle on the screen drew.
  BusyHost host;
  svc::Services s(host);
  s.startProgram();
  s.setScreenMode(12);
  const auto circle = [&s, &host](double x) {
    s.clockSeconds();
    host.busy = 0;
    s.drawCircle(x, 100, 40, 3);
    s.clockSeconds();
    return host.busy;
  };
  const double outside = circle(-100), inside = circle(100);
  const auto pixels =
      static_cast<double>(std::count(s.screen().pixels.begin(), s.screen().pixels.end(), 3));
  EXPECT_GT(pixels, 100);
  EXPECT_GT(outside, cost.circleSetup);
  EXPECT_GE(inside - outside, pixels * cost.plot * 0.99);
  EXPECT_LE(inside - outside, pixels * cost.plot * 1.1);
}

// The headless host's clock moves on by the period time of the work, at the chosen speed:
// 140 palette registers wait 140 retraces, two seconds on the period PC.
TEST(CostModel, TheHeadlessClockMovesOnByTheWorkAtTheChosenSpeed) {
  for (const double factor : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(factor);
    platform::HeadlessOptions options;
    options.speed = pc::Speed{factor};
    double before = 0, after = 0;
    const int status =
        runner::runOnHost(platform::makeHeadlessHost(options), [&](svc::Services& s) {
          s.setScreenMode(7);
          before = s.clockSeconds();
          for (int i = 0; i < 140; ++i) s.setPaletteEntry(1, i % 16);
          after = s.clockSeconds();
        });
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(after - before, 140 / pc::kRefreshHz / factor, pc::kSecondsPerTick);
  }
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

TEST(PeriodSpeed, AKeyTypedDuringTheDrawingFinishesItAtOnce) {
  // As at once: the first frame's poll, one tick after the animation starts, reads it.
  const PromoRun instant = runPromo(pc::Speed::instant(), std::nullopt, "x");
  ASSERT_TRUE(instant.firstTickWait);
  EXPECT_EQ(instant.status, 0);
  EXPECT_EQ(instant.tickWaits, 1);
  // At the period pace, with the key at the first tick and in the middle of the funnel: the
  // rest of the drawing takes no time, and the run ends as the instant one does.
  for (const std::uint32_t arrival : {1u, 30u}) {
    SCOPED_TRACE(arrival);
    const std::string keys = arrival > 1 ? "{wait " + std::to_string(arrival - 1) + "}x" : "x";
    const PromoRun period = runPromo(pc::Speed::period(), std::nullopt, keys);
    ASSERT_TRUE(period.firstTickWait);
    EXPECT_EQ(period.status, 0);
    EXPECT_EQ(*period.firstTickWait - pc::kNoonTicks, arrival) << "the animation starts then";
    EXPECT_TRUE(samePicture(*period.atFirstTickWait, *instant.atFirstTickWait));
    EXPECT_EQ(period.tickWaits, 1);
    EXPECT_EQ(period.screen.mode, 0);  // ended: back on the text screen
    EXPECT_TRUE(samePicture(period.screen, instant.screen));
  }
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
