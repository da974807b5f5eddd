#pragma once
// The headless host: virtual clock, scripted keys, JSON and PNG snapshots at the stop.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/clock.h"
#include "pc/host.h"

namespace platform {

struct HeadlessOptions {
  std::string keys;                           // the key script; must be valid (KeyScript::check)
  std::optional<std::uint64_t> ticks;         // stop when the clock would pass this many ticks
  std::uint32_t startTicks = pc::kNoonTicks;  // ticks since midnight at the start
  std::string dumpPath, pngPath;              // empty: not written
  std::string programName = "program";        // prefix of messages on standard error
};

// The tick count since midnight at HH:MM:SS (two digits each, 00..23:00..59:00..59), or
// nothing when `text` is not such a time.
std::optional<std::uint32_t> parseClockTime(std::string_view text);

// While a headless host exists, SIGINT, SIGTERM and SIGHUP only set a flag, and the host's
// next call throws Stop{"signal", number}. Its finish() then writes nothing.
std::unique_ptr<pc::Host> makeHeadlessHost(const HeadlessOptions& options);

}  // namespace platform
