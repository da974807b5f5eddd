// Typed lines and the item readers: the input is typed key by key (a 0 byte is a key without a
// character, its scan code next), lines end at Enter, and each line is read with the readers
// the input picks, several times over so that reads run past the end of the line.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/test_host.h"

namespace {

void readLines(svc::Services& s, fuzzing::Input& picks) {
  s.startProgram();
  for (;;) {
    s.inputLine();
    const std::uint8_t pick = picks.byte();
    for (int i = 0; i < 1 + (pick >> 6); ++i) {
      switch ((pick >> (2 * (i % 3))) & 3) {
        case 0: {
          const double n = s.inputNumberItem();
          fuzzing::require(!std::isnan(n), "a number item is never NaN");
          break;
        }
        case 1:
          s.inputTextItem();
          break;
        case 2:
          s.toInteger(s.inputNumberItem());  // error 6 outside 16 bits ends the run
          break;
        default:
          s.printNumber(s.inputNumberItem());
          break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  const std::size_t pickCount = in.byte() % 16;
  std::string pickBytes;
  for (std::size_t i = 0; i < pickCount; ++i) pickBytes += static_cast<char>(in.byte());
  testing_support::TestHost host;
  while (!in.empty()) {
    const std::uint8_t c = in.byte();
    host.press(c, c == 0 ? in.byte() : 0);
  }
  host.press(13, 28);
  fuzzing::Input picks(reinterpret_cast<const std::uint8_t*>(pickBytes.data()), pickBytes.size());
  fuzzing::runOn(
      host, [&](svc::Services& s) { readLines(s, picks); }, false);
  return 0;
}
