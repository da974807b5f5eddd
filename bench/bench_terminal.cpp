// What the terminal host writes: bytes per typed character on hunchlot's guess line and per
// frame of promo's animation in half blocks, each against a full redraw of the same screen
// measured in the same run (counters; the time is not the point).
//   typedCharacter  bytes_per_key (goal < 64) and its share of a full redraw
//   promoFrame      bytes_per_frame and share_of_full_redraw (goal < 0.25) over 200 frames
//   promoLargeTerminal  bytes a frame of the endless animation at 320x100 against 80x25
//                   (ratio, goal <= 8), and what they are at 320x100: colour codes, cursor
//                   moves, other codes, spaces and the other characters' bytes; the cells that
//                   changed at each size, and least_ratio, the ratio were each changed cell at
//                   320x100 its character alone (no move, no colour code, a space where it
//                   shows one colour) against the bytes at 80x25
//   promoSixelFrame bytes_per_frame of the sixel bands sent and share_of_full_image (goal
//                   <= 0.10) against the whole image of the same frame, 80x25 cells of 10x20
//                   pixels, over 100 frames
// A wait after which nothing on the screen changed writes nothing and counts as no frame;
// `largest` is the most one paint wrote.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hunchlot/hunchlot.h"
#include "pc/cp437.h"
#include "pc/render.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/graphics_cells.h"
#include "platform/terminal/layout.h"
#include "platform/terminal/painter.h"
#include "platform/terminal/sixel_image.h"
#include "platform/terminal/terminal_view.h"
#include "promo/promo.h"
#include "services/services.h"
#include "tests/support/test_host.h"

namespace {

using platform::terminal::ColourMode;
using platform::terminal::Frame;
using platform::terminal::Painter;

// Paints the screen as the terminal host does (80x25 cells, 24-bit colour) at every wait of a
// test host, where the real host presents, and counts the bytes of each paint next to those of
// a full redraw. The keys are typed as the program takes them, one per wait.
class Painting {
 public:
  explicit Painting(testing_support::TestHost& host) {
    host.onKey = [this](pc::KeyEvent) { keyTaken_ = true; };
    host.onWait = [this](pc::WaitFor what, const pc::Screen& screen) { atWait(what, screen); };
  }

  struct Counts {
    long long bytes = 0, fullBytes = 0, paints = 0, largest = 0;
  };
  bool countFrames = false;  // count paints at clock waits (promo's frames)
  bool countKeys = false;    // count paints after a key was taken during line input
  int frameLimit = 0;        // stop after this many counted frames
  Counts counts;

 private:
  void atWait(pc::WaitFor what, const pc::Screen& screen) {
    const std::size_t written = paint(screen, painter_);
    // A key typed into a line that was already being input (not the key that led to it).
    const bool typed = keyTaken_ && screen.cursorShown && inputBefore_;
    inputBefore_ = screen.cursorShown;
    const bool counted = (countFrames && what == pc::WaitFor::Tick) || (countKeys && typed);
    // A wait with nothing new on the screen writes nothing and is no frame.
    if (counted && written > 0) {
      full_.invalidate();
      counts.bytes += static_cast<long long>(written);
      counts.fullBytes += static_cast<long long>(paint(screen, full_));
      ++counts.paints;
      counts.largest = std::max(counts.largest, static_cast<long long>(written));
    }
    keyTaken_ = false;
    if (frameLimit > 0 && counts.paints >= frameLimit) throw pc::Stop{pc::StopReason::Ticks};
  }

  std::size_t paint(const pc::Screen& screen, Painter& painter) {
    frame_.columns = 80;
    frame_.rows = 25;
    out_.clear();
    if (screen.mode == 0) {
      platform::terminal::composeText(screen, true, frame_);
    } else {
      pc::renderPicture(screen, true, true, picture_);
      composer_.compose(screen, picture_, nullptr, platform::terminal::CellShape::HalfBlocks,
                        frame_);
    }
    painter.paint(frame_, out_);
    return out_.size();
  }

  Painter painter_{ColourMode::TrueColour}, full_{ColourMode::TrueColour};
  platform::terminal::Composer composer_;
  Frame frame_;
  pc::Picture picture_;
  std::string out_;
  bool keyTaken_ = false;
  bool inputBefore_ = false;  // line input was going on at the previous wait
};

void report(benchmark::State& state, const Painting::Counts& counts, const char* name) {
  const double each = counts.paints ? double(counts.bytes) / counts.paints : 0;
  const double full = counts.paints ? double(counts.fullBytes) / counts.paints : 0;
  state.counters[name] = each;
  state.counters["full_redraw_bytes"] = full;
  state.counters["share_of_full_redraw"] = full > 0 ? each / full : 0;
  state.counters["largest"] = double(counts.largest);
}

void typedCharacter(benchmark::State& state) {
  Painting::Counts last;
  for (auto _ : state) {
    testing_support::TestHost host;
    Painting painting(host);
    // Past the title screen, then digits and erasures on the guess line.
    std::vector<pc::KeyEvent> keys{{'x', 0x2D}, {'x', 0x2D}};
    for (char c : std::string("1234567")) keys.push_back({static_cast<std::uint8_t>(c), 0});
    for (int i = 0; i < 7; ++i) keys.push_back({8, 0x0E});
    host.typeAsRead(keys);
    svc::Services s(host);
    painting.countKeys = true;
    try {
      hunchlot::runGame(s);
    } catch (const pc::Stop&) {
    }
    last = painting.counts;
  }
  report(state, last, "bytes_per_key");
}
BENCHMARK(typedCharacter)->Iterations(1);

void promoFrame(benchmark::State& state) {
  Painting::Counts last;
  for (auto _ : state) {
    testing_support::TestHost host;
    Painting painting(host);
    painting.countFrames = true;
    painting.frameLimit = 200;
    svc::Services s(host);
    try {
      promo::runAdvertisement(s);
    } catch (const pc::Stop&) {
    }
    last = painting.counts;
  }
  report(state, last, "bytes_per_frame");
}
BENCHMARK(promoFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a frame's bytes are made of: colour codes, cursor moves, other control sequences, and
// the characters (spaces, and the others' bytes).
struct ByteKinds {
  long long colour = 0, move = 0, control = 0, spaces = 0, glyphs = 0;
  // The cells that changed, and the least any painting of them takes: each cell's character
  // alone (a space for one of one colour), no cursor move and no colour code.
  long long changedCells = 0, leastBytes = 0;
  void add(const std::string& out) {
    for (std::size_t i = 0; i < out.size();) {
      if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7e)) ++end;
        const char final = end < out.size() ? out[end] : 0;
        const auto n = static_cast<long long>(end + 1 - i);
        if (final == 'm') {
          colour += n;
        } else if (final == 'C' || final == 'H') {
          move += n;
        } else {
          control += n;
        }
        i = end + 1;
      } else {
        (out[i] == ' ' ? spaces : glyphs) += 1;
        ++i;
      }
    }
  }
};

// promo's endless animation (after 200 frames of it) as the terminal view paints it in half
// blocks and 24-bit colour: bytes a frame over 200 frames at a terminal size.
ByteKinds promoBytesAt(int columns, int rows, long long& frames) {
  const auto layout = platform::terminal::layoutTerminal(columns, rows, 0, 0);
  ByteKinds kinds;
  frames = 0;
  long long skipped = 0;
  testing_support::TestHost host;
  platform::terminal::TerminalView view(ColourMode::TrueColour, false);
  std::string out;
  // The cells the view paints, composed again beside it to count the changed ones.
  platform::terminal::Composer composer;
  Frame frame, before;
  pc::Picture picture;
  host.onWait = [&](pc::WaitFor what, const pc::Screen& screen) {
    pc::Changes everything;
    everything.markEverything();
    out.clear();
    view.paint(screen, everything, pc::Phases{}, layout, out);
    frame.columns = layout.drawColumns;
    frame.rows = layout.drawRows;
    pc::renderPicture(screen, true, true, picture);
    composer.compose(screen, picture, nullptr, platform::terminal::CellShape::HalfBlocks, frame);
    const bool counted = what == pc::WaitFor::Tick && !out.empty() && ++skipped > 200;
    if (counted && before.cells.size() == frame.cells.size()) {
      kinds.add(out);
      for (std::size_t i = 0; i < frame.cells.size(); ++i) {
        const platform::terminal::Cell& cell = frame.cells[i];
        if (cell == before.cells[i]) continue;
        ++kinds.changedCells;
        const bool uniform = cell.ch == U' ' || cell.ch == platform::terminal::kFullBlock;
        std::string ch;
        pc::appendUtf8(ch, cell.ch);
        kinds.leastBytes += uniform ? 1 : static_cast<long long>(ch.size());
      }
      ++frames;
    }
    before = frame;
    if (frames >= 200) throw pc::Stop{pc::StopReason::Ticks};
  };
  svc::Services s(host);
  try {
    promo::runAdvertisement(s);
  } catch (const pc::Stop&) {
  }
  return kinds;
}

// The bytes a frame at the largest drawn size (320x100) against those at 80x25 (goal <= 8),
// and what they are made of there.
void promoLargeTerminal(benchmark::State& state) {
  double small = 0, large = 0;
  ByteKinds base, kinds;
  long long frames = 0, baseFrames = 0;
  for (auto _ : state) {
    base = promoBytesAt(80, 25, baseFrames);
    frames = baseFrames;
    small = double(base.colour + base.move + base.control + base.spaces + base.glyphs) /
            double(std::max(frames, 1LL));
    kinds = promoBytesAt(platform::terminal::kMaxColumns, platform::terminal::kMaxRows, frames);
    large = double(kinds.colour + kinds.move + kinds.control + kinds.spaces + kinds.glyphs) /
            double(std::max(frames, 1LL));
  }
  const double f = double(std::max(frames, 1LL));
  state.counters["bytes_80x25"] = small;
  state.counters["bytes_320x100"] = large;
  state.counters["ratio"] = small > 0 ? large / small : 0;
  state.counters["colour"] = double(kinds.colour) / f;
  state.counters["moves"] = double(kinds.move) / f;
  state.counters["other_codes"] = double(kinds.control) / f;
  state.counters["spaces"] = double(kinds.spaces) / f;
  state.counters["glyphs"] = double(kinds.glyphs) / f;
  // The cells that changed at each size, and the ratio the least painting of them would give.
  const double fb = double(std::max(baseFrames, 1LL));
  state.counters["changed_cells_80x25"] = double(base.changedCells) / fb;
  state.counters["changed_cells_320x100"] = double(kinds.changedCells) / f;
  state.counters["least_ratio"] = small > 0 ? double(kinds.leastBytes) / f / small : 0;
}
BENCHMARK(promoLargeTerminal)->Iterations(1)->Unit(benchmark::kMillisecond);

void promoSixelFrame(benchmark::State& state) {
  long long bytes = 0, fullBytes = 0, frames = 0, largest = 0;
  const auto layout = platform::terminal::layoutTerminal(80, 25, 800, 500);
  for (auto _ : state) {
    bytes = fullBytes = frames = largest = 0;
    testing_support::TestHost host;
    platform::terminal::SixelScreen shown;
    pc::Picture picture;
    std::string out, full;
    host.onWait = [&](pc::WaitFor what, const pc::Screen& screen) {
      pc::renderPicture(screen, true, true, picture);
      const auto place = platform::terminal::placeSixel(layout, picture.width);
      out.clear();
      shown.append(picture, place, layout.cellHeight, out);
      if (what != pc::WaitFor::Tick || out.empty()) return;
      full.clear();
      platform::terminal::appendSixel(picture, place.width, place.height, full);
      bytes += static_cast<long long>(out.size());
      fullBytes += static_cast<long long>(full.size());
      largest = std::max(largest, static_cast<long long>(out.size()));
      if (++frames >= 100) throw pc::Stop{pc::StopReason::Ticks};
    };
    svc::Services s(host);
    try {
      promo::runAdvertisement(s);
    } catch (const pc::Stop&) {
    }
  }
  const double each = frames ? double(bytes) / frames : 0;
  const double whole = frames ? double(fullBytes) / frames : 0;
  state.counters["bytes_per_frame"] = each;
  state.counters["full_image_bytes"] = whole;
  state.counters["share_of_full_image"] = whole > 0 ? each / whole : 0;
  state.counters["largest"] = double(largest);
}
BENCHMARK(promoSixelFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
