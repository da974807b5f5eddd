#include "platform/run.h"
#include "promo/promo.h"

int main(int argc, char** argv) {
  return platform::runProgram(argc, argv, {"promo", "1.0", "an animated advertisement screen"},
                              promo::runAdvertisement);
}
