// The funnel of flattened ellipses and the disc of rings, both drawn with drawCircle alone.
#include "promo/promo_parts.h"

namespace promo {

namespace {
// 1.003 as a single-precision value (1.00300002098083); the radius is stored in single
// precision after every step.
constexpr float growth = 1.003f;
}  // namespace

// 161 rows from centre y = 200 up to 40, ten ellipses each, twice as wide as high; the colour
// runs 1..5 from the bottom up. The caller's viewport keeps the rows above text row 24.
void drawFunnel(svc::Services& s, State& st) {
  st.funnelColour = 0;
  st.funnelRadius = 5;
  for (float y = 200; y >= 40; y = y - 1) {
    st.funnelColour = st.funnelColour + 1;
    if (st.funnelColour == 6) st.funnelColour = 1;
    st.funnelRadius = st.funnelRadius / growth;
    for (int n = 1; n <= 10; ++n) {
      s.drawCircle(160, y, st.funnelRadius, s.toInteger(st.funnelColour), 0.5);
      st.funnelRadius = st.funnelRadius * growth;
    }
  }
}

// Rings r = 1..49 around (160, 71), each drawn at three heights to thicken it; the colour
// argument 200 - r keeps only its low four bits, so the colour falls by one per ring.
void drawRingDisc(svc::Services& s) {
  for (float r = 1; r <= 49; r = r + 1) {
    s.drawCircle(160, 70, r, s.toInteger(200 - r));
    s.drawCircle(160, 71, r, s.toInteger(200 - r));
    s.drawCircle(160, 72, r, s.toInteger(200 - r));
  }
}

}  // namespace promo
