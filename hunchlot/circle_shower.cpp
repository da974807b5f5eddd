// 160 random filled circles on the 640x480 screen, the sixteen colours ten times over.
#include "hunchlot/game.h"

namespace hunchlot {

void runCircleShower(svc::Services& s) {
  s.clearScreen();
  s.setScreenMode(12);
  for (std::int16_t pass = 1; pass <= 10; pass = s.checkInteger(pass + 1)) {
    for (std::int16_t circleColour = 0; circleColour <= 15;
         circleColour = s.checkInteger(circleColour + 1)) {
      std::int16_t centreX = 0, centreY = 0, radius = 0;
      // Draw positions until the centre lies on the screen or just past its right/bottom edge;
      // every attempt looks at the keyboard first.
      for (;;) {
        if (s.compareStrings(s.readKey(), "X") == svc::Order::Equal) return;
        centreX = s.toInteger(1000 * s.nextRandom(s.clockSeconds()));
        centreY = s.toInteger(1000 * s.nextRandom(1 + s.clockSeconds()));
        radius = s.toInteger(100 * s.nextRandom(2 + s.clockSeconds()));
        if (centreX > 640) continue;
        if (centreY > 480) continue;
        break;
      }
      s.drawCircle(centreX, centreY, radius, circleColour);
      // The fill stops only at the circle's own colour, so each disc covers what lies under it.
      s.fillRegion(centreX, centreY, circleColour, circleColour);
      s.waitNextTick();
    }
  }
}

}  // namespace hunchlot
