// What the terminal host writes: bytes per typed character on hunchlot's guess line and per
// frame of promo's animation in half blocks, each against a full redraw of the same screen
// measured in the same run (counters; the time is not the point).
//   typedCharacter  bytes_per_key (goal < 64) and its share of a full redraw
//   promoFrame      bytes_per_frame and share_of_full_redraw (goal < 0.25) over 200 frames
// A wait after which nothing on the screen changed writes nothing and counts as no frame;
// `largest` is the most one paint wrote.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "hunchlot/hunchlot.h"
#include "pc/clock.h"
#include "pc/render.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/painter.h"
#include "promo/promo.h"
#include "services/services.h"

namespace {

using platform::terminal::ColourMode;
using platform::terminal::Frame;
using platform::terminal::Painter;

// A host that paints the screen as the terminal host does (80x25 cells, 24-bit colour) at
// every wait, where the real host presents, and counts the bytes of each paint next to those
// of a full redraw. Keys are handed out one per wait; the clock moves one tick per wait.
class PaintingHost : public pc::Host {
 public:
  std::deque<pc::KeyEvent> keys;
  bool countFrames = false;  // count paints at clock waits (promo's frames)
  bool countKeys = false;    // count paints after a key was taken
  int frameLimit = 0;        // stop after this many counted frames
  int skipKeys = 0;          // keys whose paints are not counted
  long long bytes = 0, fullBytes = 0, paints = 0, largest = 0;

  void update(const pc::Screen&) override {}
  std::optional<pc::KeyEvent> nextKey() override {
    if (!keyReady_ || keys.empty()) return std::nullopt;
    keyReady_ = false;
    keyTaken_ = true;
    pc::KeyEvent key = keys.front();
    keys.pop_front();
    return key;
  }
  std::uint32_t ticks() override { return now_; }
  void wait(pc::WaitFor what, const pc::Screen& screen) override {
    const std::size_t written = paint(screen, painter_);
    bool counted = (countFrames && what == pc::WaitFor::Tick) || (countKeys && keyTaken_);
    if (counted && countKeys && skipKeys > 0) {
      --skipKeys;
      counted = false;
    }
    // A wait with nothing new on the screen writes nothing and is no frame.
    if (counted && written > 0) {
      full_.invalidate();
      bytes += static_cast<long long>(written);
      fullBytes += static_cast<long long>(paint(screen, full_));
      ++paints;
      if (static_cast<long long>(written) > largest) largest = static_cast<long long>(written);
    }
    keyTaken_ = false;
    if (what == pc::WaitFor::Key && keys.empty()) throw pc::Stop{pc::StopReason::Keys};
    keyReady_ = true;
    if (frameLimit > 0 && paints >= frameLimit) throw pc::Stop{pc::StopReason::Ticks};
    now_ = (now_ + 1) % pc::kTicksPerDay;
  }
  void startTone(double, double) override {}
  int finish(const pc::Screen&, const pc::Outcome& outcome, const pc::Stop*) override {
    return pc::exitStatus(outcome);
  }

 private:
  std::size_t paint(const pc::Screen& screen, Painter& painter) {
    frame_.columns = 80;
    frame_.rows = 25;
    out_.clear();
    if (screen.mode == 0) {
      platform::terminal::composeText(screen, true, frame_);
    } else {
      pc::renderPicture(screen, true, true, picture_);
      platform::terminal::composeBlocks(picture_, frame_);
    }
    painter.paint(frame_, out_);
    return out_.size();
  }

  Painter painter_{ColourMode::TrueColour}, full_{ColourMode::TrueColour};
  Frame frame_;
  pc::Picture picture_;
  std::string out_;
  std::uint32_t now_ = pc::kNoonTicks;
  bool keyReady_ = false, keyTaken_ = false;
};

void report(benchmark::State& state, const PaintingHost& host, const char* name) {
  const double each = host.paints ? double(host.bytes) / host.paints : 0;
  const double full = host.paints ? double(host.fullBytes) / host.paints : 0;
  state.counters[name] = each;
  state.counters["full_redraw_bytes"] = full;
  state.counters["share_of_full_redraw"] = full > 0 ? each / full : 0;
  state.counters["largest"] = double(host.largest);
}

void typedCharacter(benchmark::State& state) {
  PaintingHost last;
  for (auto _ : state) {
    PaintingHost host;
    // Past the title screen, then digits and erasures on the guess line.
    host.keys.push_back({'x', 0x2D});
    svc::Services s(host);
    for (char c : std::string("1234567")) host.keys.push_back({static_cast<std::uint8_t>(c), 0});
    for (int i = 0; i < 7; ++i) host.keys.push_back({8, 0x0E});
    // The paint after "x" shows the whole rules screen: count from the first digit on.
    host.countKeys = true;
    host.skipKeys = 1;
    try {
      hunchlot::runGame(s);
    } catch (const pc::Stop&) {
    }
    last = host;
  }
  report(state, last, "bytes_per_key");
}
BENCHMARK(typedCharacter)->Iterations(1);

void promoFrame(benchmark::State& state) {
  PaintingHost last;
  for (auto _ : state) {
    PaintingHost host;
    host.countFrames = true;
    host.frameLimit = 200;
    svc::Services s(host);
    try {
      promo::runAdvertisement(s);
    } catch (const pc::Stop&) {
    }
    last = host;
  }
  report(state, last, "bytes_per_frame");
}
BENCHMARK(promoFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
