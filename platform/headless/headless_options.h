#pragma once
// The headless host's options: what it reads from the command line and documents in --help.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/options.h"
#include "kit/speed.h"
#include "pc/clock.h"

namespace platform {

struct HeadlessOptions {
  std::string keys;                           // the key script; must be valid (KeyScript::check)
  std::string keysFile;                       // --keys-file: a file name, or - for standard input
  std::shared_ptr<std::FILE> keysSource;      // the script of keysFile; null: use keys
  std::optional<std::uint64_t> ticks;         // stop when the clock would pass this many ticks
  std::uint32_t startTicks = pc::kNoonTicks;  // ticks since midnight at the start
  std::string dumpPath, pngPath;              // empty: not written
  std::string recordPath;                     // the run as an animated GIF; empty: none
  std::string programName = "program";        // prefix of messages on standard error
  pc::Speed speed = pc::Speed::instant();     // drawing moves the virtual clock at this pace
};

// The tick count since midnight at HH:MM:SS or H:MM:SS (0..23:00..59:00..59), or nothing when
// `text` is not such a time.
std::optional<std::uint32_t> parseClockTime(std::string_view text);

// The start of the line that reports a fault of the --keys-file script `keysFile`.
std::string keysFileFault(const std::string& keysFile);

// The headless options, filling `options` as the command line is read.
pc::HostOptions headlessHostOptions(HeadlessOptions& options);

}  // namespace platform
