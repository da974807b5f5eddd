#pragma once
// The headless host: virtual clock, scripted keys, JSON and PNG snapshots at the stop.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"

namespace platform {

struct HeadlessOptions {
  std::string keys;                      // the key script
  std::optional<std::uint64_t> ticks;    // stop when the clock would pass this many ticks
  std::uint32_t startTicks = 786432;     // ticks since midnight at the start (12:00:00)
  std::string dumpPath, pngPath;         // empty: not written
};

std::unique_ptr<Host> makeHeadlessHost(const HeadlessOptions& options);

}  // namespace platform
