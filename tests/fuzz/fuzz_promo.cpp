// The advertisement screen, headless: the input chooses the start time (near midnight half of
// the time, so the frame wait sees the clock restart), a bound in virtual ticks and the keys.
#include <cstddef>
#include <cstdint>

#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"
#include "promo/promo.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint32_t start = in.u32();
  platform::HeadlessOptions options;
  options.startTicks = mode & 2 ? pc::kTicksPerDay - 1 - start % 4096 : start % pc::kTicksPerDay;
  options.ticks = in.byte() * 16u;
  options.keys = fuzzing::keyScriptFrom(in);
  fuzzing::require(platform::KeyScript::check(options.keys).empty(), "mapped script is valid");
  auto host = platform::makeHeadlessHost(options);
  fuzzing::runOn(*host, promo::runAdvertisement, mode & 1);
  return 0;
}
