#pragma once
// The screen state as JSON, the file a headless run leaves at its stop with --dump.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/render.h"

namespace platform {

// How the run went, besides the screen.
struct RunSummary {
  std::string stop;  // "ended", "error", "ticks", "keys", "limit"
  int exitStatus = 0;
  std::optional<int> error;
  std::uint64_t ticks = 0;  // since the start
  std::uint64_t beeps = 0;
};

// One JSON object: the run summary, then the screen (mode, grid, cursor, text rows as Unicode,
// attributes as lower-case hex on the text screen, palette registers, DAC). One field per
// line, the text and attribute rows one per line, so dumps diff well.
std::string dumpJson(const pc::Screen& screen, const RunSummary& summary);

}  // namespace platform
