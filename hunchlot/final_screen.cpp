// The score screen on the 640x480 screen, after the circle shower.
#include "hunchlot/game.h"
#include "hunchlot/texts.h"

namespace hunchlot {

void showFinalScreen(svc::Services& s, const Tally& tally) {
  s.clearScreen();
  // On the graphics screen the background colour is what colour 0 shows, everywhere at once.
  s.setColors(14, 3);
  writeLineAt(s, 1, 5, "YOU HAVE CHOSEN TO CANCEL THE GAME");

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
    writeLineAt(s, 1, 40, "-ON THE WIN SIDE.");
  }
  if (lossSide) {
    writeLineAt(s, 1, 40, "-ON THE LOSS SIDE.");
  }

  // The closing remark goes on row 10, which stays empty between the advertising line and the
  // release line, so no later text paints over it.
  if (winSide) {
    writeLineAt(s, 10, 5, "I WOULD RATHER OWE YOU THAN BEAT YOU OUT OF IT.");
  }
  if (lossSide) {
    writeLineAt(s, 10, 5, "YOUR DEBT IS FORGIVEN.");
  }

  s.moveCursor(3, 1);
  writeLines(s, makerBanner);
  s.setColors(12, 0);
  writeLines(s, presentsBanner);
  s.setColors(11, 0);
  writeLineAt(s, 9, 10, advertisingLine);
  s.setColors(15, 2);
  writeLineAt(s, 11, 10, releaseLine);
  s.setColors(13, 0);
  writeLineAt(s, 12, 10, addressLine);
  // Row 13, where the address line's line end left the cursor; the screen turns blue.
  s.setColors(15, 1);
  s.printText("PRESS SPACEBAR TO END");
  s.endLine();

  while (s.compareStrings(s.readKey(), " ") != svc::Order::Equal) {
  }
}

}  // namespace hunchlot
