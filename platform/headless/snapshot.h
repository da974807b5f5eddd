#pragma once
// The files a headless run leaves at its stop: the screen state as JSON and the picture as PNG.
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

// A non-interlaced 8-bit indexed PNG of the picture with its 16 colours as the palette.
// Throws std::runtime_error when the encoder fails.
std::vector<std::uint8_t> encodePng(const pc::Picture& picture);

}  // namespace platform
