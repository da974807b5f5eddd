#pragma once
// promo's state when its animation loop starts, without the drawing phases before it, and one
// animation frame with a ticker step: what the frame benchmarks time, natively and in the page.
#include "promo/promo.h"
#include "promo/promo_parts.h"
#include "services/services.h"

namespace bench {

inline void setUpAnimation(svc::Services& s, promo::State& st) {
  s.defineTextTable(promo::adLines);
  s.startProgram();
  s.setScreenMode(7);
  s.moveCursor(24, 5);
  s.setColors(13);
  s.printText("MORV ENTERTAINMENT 555-010-4321");
  promo::startTicker(s, st);
  promo::initRedLevels(st);
  promo::setupBanner(s, st);
  promo::createTickerBlock(s, st);
}

inline void animationFrame(svc::Services& s, promo::State& st) {
  promo::uploadRedLevels(s, st);
  promo::bannerStep(s, st);
  promo::rotateRedLevels(st);
  promo::tickerStep(s, st);
}

}  // namespace bench
