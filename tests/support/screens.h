#pragma once
// Screens for the tests of hosts and of what they show, made by the services themselves.
#include "pc/screen.h"
#include "services/services.h"
#include "support/test_host.h"

namespace testing_support {

// The screen as the services leave it when a program starts (the 80x25 text screen, blank in
// attribute 7, the standard palette and colours) or, for another `mode`, once it switched to
// that screen; everything marked changed, as a host sees a screen the first time.
inline pc::Screen startScreen(int mode = 0) {
  TestHost host;
  svc::Services s{host};
  s.startProgram();
  if (mode != 0) s.setScreenMode(mode);
  pc::Screen screen = s.screen();
  screen.changes.markEverything();
  return screen;
}

}  // namespace testing_support
