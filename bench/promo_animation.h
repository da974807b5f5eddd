#pragma once
// promo's state when its animation loop starts, and one animation frame with a ticker step:
// what the frame benchmarks time, natively and in the page.
#include "promo/promo.h"
#include "promo/promo_parts.h"
#include "services/services.h"

namespace bench {

inline void setUpAnimation(svc::Services& s, promo::State& st) {
  promo::openScreen(s, st);
  promo::drawPicture(s, st);
  promo::startAnimation(s, st);
}

inline void animationFrame(svc::Services& s, promo::State& st) {
  promo::animationStep(s, st);
  promo::tickerStep(s, st);
}

}  // namespace bench
