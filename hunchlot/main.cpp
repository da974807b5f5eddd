#include "hunchlot/hunchlot.h"
#include "platform/run.h"

int main(int argc, char** argv) {
  return platform::runProgram(argc, argv, {"hunchlot", "1.0", "a number-guessing game"},
                              hunchlot::runGame);
}
