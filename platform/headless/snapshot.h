#pragma once
// The screen state as JSON, the file a headless run leaves at its stop with --dump.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/render.h"

namespace platform {

// One tone the speaker played: when it started (ticks since the start of the run), its pitch,
// and how long it sounded (until its end, the next tone or stop, or the end of the run).
struct ToneHeard {
  double at = 0;
  double frequency = 0;
  double ticks = 0;
};

// How the run went, besides the screen.
struct RunSummary {
  std::string stop;  // "ended", "error", "ticks", "keys", "limit"
  int exitStatus = 0;
  std::optional<int> error;
  std::uint64_t ticks = 0;  // since the start
  std::uint64_t beeps = 0;  // tones started
  std::vector<ToneHeard> tones;
};

// One JSON object: the run summary, then the screen (mode, grid, cursor, text rows as Unicode,
// attributes as lower-case hex on the text screen, palette registers, DAC), the tones. One field
// per line, the text and attribute rows and the tones one per line, so dumps diff well.
std::string dumpJson(const pc::Screen& screen, const RunSummary& summary);

}  // namespace platform
