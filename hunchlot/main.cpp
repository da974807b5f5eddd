/*
 * Hands runGame to the command-line runner and returns its result as exit status.
 */
#include "hunchlot/hunchlot.h"
#include "runner/run.h"

int main(int argc, char** argv) {
  return runner::runProgram(argc, argv, {"hunchlot", RELEASE, "a number-guessing game", true},
                            hunchlot::runGame);
}
