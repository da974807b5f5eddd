// The score screen on the 640x480 screen, after the circle shower.
#include "hunchlot/game.h"
#include "hunchlot/texts.h"

namespace hunchlot {

void showFinalScreen(svc::Services& s, const Tally& tally) {
  s.clearScreen();
  // On the graphics screen the background colour is what colour 0 shows, everywhere at once.
  s.setColors(14, 3);
  s.moveCursor(1, 5);
  s.printText("YOU HAVE CHOSEN TO CANCEL THE GAME");
  s.endLine();

  // Games won with at most nine entries; the loss side is the reverse difference.
  bool winSide = tally.longGames < tally.gamesCompleted;
  bool lossSide = tally.longGames > tally.gamesCompleted;
  std::int16_t scoreDifference = 0;
  if (winSide) scoreDifference = s.checkInteger(tally.gamesCompleted - tally.longGames);
  if (lossSide) scoreDifference = s.checkInteger(tally.longGames - tally.gamesCompleted);
  s.moveCursor(2, 5);
  s.printText("YOUR FINAL SCORES ARE-");
  s.printNumber(scoreDifference);
  s.endLine();
  if (winSide) {
    s.moveCursor(1, 40);
    s.printText("-ON THE WIN SIDE.");
    s.endLine();
  }
  if (lossSide) {
    s.moveCursor(1, 40);
    s.printText("-ON THE LOSS SIDE.");
    s.endLine();
  }

  // The closing remark goes on row 10, which stays empty between the advertising line and the
  // release line, so no later text paints over it.
  if (winSide) {
    s.moveCursor(10, 5);
    s.printText("I WOULD RATHER OWE YOU THAN BEAT YOU OUT OF IT.");
    s.endLine();
  }
  if (lossSide) {
    s.moveCursor(10, 5);
    s.printText("YOUR DEBT IS FORGIVEN.");
    s.endLine();
  }

  s.moveCursor(3, 1);
  for (const svc::Text& line : makerBanner) {
    s.printText(line);
    s.endLine();
  }
  s.setColors(12, 0);
  for (const svc::Text& line : presentsBanner) {
    s.printText(line);
    s.endLine();
  }
  s.setColors(11, 0);
  s.moveCursor(9, 10);
  s.printText(advertisingLine);
  s.endLine();
  s.setColors(15, 2);
  s.moveCursor(11, 10);
  s.printText(releaseLine);
  s.endLine();
  s.setColors(13, 0);
  s.moveCursor(12, 10);
  s.printText(addressLine);
  s.endLine();
  // Row 13, where the address line's line end left the cursor; the screen turns blue.
  s.setColors(15, 1);
  s.printText("PRESS SPACEBAR TO END");
  s.endLine();

  while (s.compareStrings(s.readKey(), " ") != svc::Order::Equal) {
  }
}

}  // namespace hunchlot
