/*
 * Hands the advertisement to the runner, which reads the options; its status becomes the exit
 * code.
 */
#include "promo/promo.h"
#include "runner/run.h"

int main(int argc, char** argv) {
  runner::ProgramInfo info{"promo", RELEASE, "an animated advertisement screen"};
  info.keys = "  Any key ends the animation.\n";
  return runner::runProgram(argc, argv, info, promo::runAdvertisement);
}
