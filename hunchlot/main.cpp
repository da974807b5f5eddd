/*
 * Describes the guessing game to the command-line runner, which gets runGame to call.
 */
#include "hunchlot/hunchlot.h"
#include "runner/run.h"

int main(int argc, char** argv) {
  runner::ProgramInfo info{"hunchlot", RELEASE, "a number-guessing game", true};
  // Written by hand, so it must change together with the "X", "Y" and " " comparisons in the
  // game's screens.
  info.keys =
      "  While the title is drawn, Q (upper case) skips the games; once it is drawn,\n"
      "  any key starts one. A guess: a number and Enter (Backspace erases, Esc the\n"
      "  line). PLAY AGAIN Y/N: Y (upper case) and Enter plays again, anything else\n"
      "  ends. X (upper case) cuts the circle shower short; Space ends the final\n"
      "  score screen.\n";
  return runner::runProgram(argc, argv, info, hunchlot::runGame);
}
