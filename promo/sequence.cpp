// The program run: the drawing phases once, then one animation frame per clock tick until a
// key arrives.
#include <cmath>

#include "promo/promo.h"
#include "promo/promo_parts.h"

namespace promo {

void runAdvertisement(svc::Services& s) {
  State st;
  openScreen(s, st);
  drawPicture(s, st);
  startAnimation(s, st);

  for (;;) {
    animationStep(s, st);
    waitForTick(s, st);
    st.frameCount = st.frameCount + 1;
    if (st.frameCount >= 3) {
      tickerStep(s, st);
      st.frameCount = 1;
    }
    if (s.compareStrings(s.readKey(), "") != svc::Order::Equal) break;
  }

  s.clearScreen();
  s.closeAllFiles();
  s.endProgram();
}

void openScreen(svc::Services& s, State& st) {
  s.defineTextTable(adLines);
  s.startProgram();
  s.setScreenMode(7);

  s.moveCursor(24, 5);
  s.setColors(13);
  hideColour15(s);
  s.printText("MORV ENTERTAINMENT 555-010-4321");

  // The funnel is clipped above text row 24; coordinates stay absolute.
  s.setViewport(0, 0, 319, 179, true);
  startTicker(s, st);
  setStartColours(s);
}

void drawPicture(svc::Services& s, State& st) {
  drawFunnel(s, st);
  s.setViewport(0, 0, 319, 199, true);

  initRedLevels(st);
  drawRingDisc(s);
  magnifyWord(s);
  outlineShape(s);
  shadeShape(s);
  paletteSweep1(s);
  // Erase the small logo word; x = 320 is clipped.
  s.drawLine(0, 0, 320, 10, 0, svc::filledBox);
  paletteSweep2(s);
  paletteSweep3(s);
}

void startAnimation(svc::Services& s, State& st) {
  setupBanner(s, st);
  createTickerBlock(s, st);
}

void animationStep(svc::Services& s, State& st) {
  uploadRedLevels(s, st);
  bannerStep(s, st);
  rotateRedLevels(st);
}

// Busy-waits on the seconds clock until 100 x its value has moved on by 1 or more from the
// single-precision start value, which happens at the next clock tick (about 5.49 steps).
// The clock restarts at 0 at midnight; a reading that has moved the other way by 1 or more
// can only come from that restart and ends the wait as well. Rounding the start to single
// precision moves it by at most 0.5, so a reading of the same tick never ends the wait.
void waitForTick(svc::Services& s, State& st) {
  st.tickStart = s.toSingle(100.0L * s.clockSeconds());
  for (;;) {
    long double moved = 100.0L * s.clockSeconds() - st.tickStart;
    if (std::fabs(moved) >= 1) break;
  }
}

}  // namespace promo
