/*
 * Hands runTiles to the command-line runner and returns its result as exit status.
 */
#include "runner/run.h"
#include "tiles/tiles.h"

int main(int argc, char** argv) {
  return runner::runProgram(argc, argv, {"tiles", RELEASE, "pixel blocks, the palette and the DAC"},
                            tiles::runTiles);
}
