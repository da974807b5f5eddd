// The chain of "$" marks that runs anticlockwise around the title screen until a key arrives.
#include "hunchlot/game.h"

namespace hunchlot {

void runDollarFrame(svc::Services& s) {
  // "$" and four blanks, 17 times: an 80-column window may start at any of positions 1..5.
  svc::Text dollarPattern;
  for (int copy = 0; copy < 17; ++copy) dollarPattern += "$    ";

  for (;;) {
    // The keyboard is looked at once per cycle, before its first phase.
    if (!s.readKey().empty()) return;
    for (std::int16_t phase = 1; phase <= 5; phase = s.checkInteger(phase + 1)) {
      s.moveCursor(1, 1);
      s.printText(s.substring(dollarPattern, phase, 80));
      s.moveCursor(22, 1);
      s.printText(s.substring(dollarPattern, 6 - phase, 80));
      // Right column top to bottom, left column bottom to top, one cell of each per step.
      for (std::int16_t row = 2; row <= 21; row = s.checkInteger(row + 1)) {
        std::int16_t m = s.integerRemainder(row + phase, 5);
        svc::Text mark = m == 1 ? "$" : " ";
        s.moveCursor(row, 80);
        s.printText(mark);
        s.moveCursor(23 - row, 1);
        s.printText(mark);
      }
      // Each phase stays on screen for one clock tick.
      s.waitNextTick();
    }
  }
}

}  // namespace hunchlot
