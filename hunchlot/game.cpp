#include "hunchlot/hunchlot.h"

namespace hunchlot {

void runGame(svc::Services& s) {
  s.startProgram();
  s.clearScreen();
  s.closeAllFiles();
  s.endProgram();
}

}  // namespace hunchlot
