/*
 * Hands the command line and the advertisement's entry function to the runner.
 */
#include "promo/promo.h"
#include "runner/run.h"

int main(int argc, char** argv) {
  return runner::runProgram(argc, argv, {"promo", RELEASE, "an animated advertisement screen"},
                            promo::runAdvertisement);
}
