// The banner that swings along the top edge: printed once, captured with wide black margins,
// erased, then placed anew every frame. The margins wipe out the previous placement.
#include "promo/promo_parts.h"

namespace promo {

void setupBanner(svc::Services& s, State& st) {
  s.moveCursor(1, 12);
  s.setColors(5);
  s.printText("MORV KICKS ASS!");
  s.endLine();
  s.captureBlock(50, 0, 250, 8, st.bannerBlock);
  s.drawLine(50, 0, 250, 8, 0, svc::filledBox);
  st.bannerX = 0;
  st.bannerSpeed = 0;
}

// A discrete spring around x = 50: it swings between 0 and 100 with a period of 40 frames.
void bannerStep(svc::Services& s, State& st) {
  s.placeBlock(st.bannerX, 0, st.bannerBlock, svc::blockReplace);
  st.bannerX = st.bannerX + st.bannerSpeed;
  if (st.bannerX < 50) {
    st.bannerSpeed = st.bannerSpeed + 1;
  } else {
    st.bannerSpeed = st.bannerSpeed - 1;
  }
}

}  // namespace promo
