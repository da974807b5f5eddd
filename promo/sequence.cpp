#include "promo/promo.h"

namespace promo {

void runAdvertisement(svc::Services& s) {
  s.startProgram();
  s.clearScreen();
  s.closeAllFiles();
  s.endProgram();
}

}  // namespace promo
