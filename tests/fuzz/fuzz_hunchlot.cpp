// The guessing game, headless, typing whatever the input says. The first bytes choose the
// start time and a bound in virtual ticks, so every run ends; the rest becomes the key script,
// either mapped from the bytes or, when the first byte says so, taken as a script as it is.
#include <cstddef>
#include <cstdint>

#include "hunchlot/hunchlot.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  const std::uint8_t mode = in.byte();
  platform::HeadlessOptions options;
  options.startTicks = in.u32() % pc::kTicksPerDay;
  options.ticks = 100 + (in.byte() & 63) * 100;
  if (mode & 0x80) {
    const std::string_view raw = in.rest();
    if (!platform::KeyScript::check(raw).empty()) return 0;
    options.keys = raw;
  } else {
    options.keys = fuzzing::keyScriptFrom(in);
    fuzzing::require(platform::KeyScript::check(options.keys).empty(), "mapped script is valid");
  }
  auto host = platform::makeHeadlessHost(options);
  fuzzing::runOn(*host, hunchlot::runGame, mode & 1);
  return 0;
}
