// The program from start to end, the games themselves and the tally.
#include "hunchlot/game.h"

#include "hunchlot/hunchlot.h"

namespace hunchlot {

namespace {

// A typed guess as a 16-bit value. Entries beyond the integer range count as the nearest end of
// it, so they get the hint their value calls for instead of ending the program.
std::int16_t readGuess(svc::Services& s) {
  double number = s.inputNumberItem();
  if (number >= 32767.5) return 32767;
  if (number < -32768.5) return -32768;
  return s.toInteger(number);
}

}  // namespace

void runGame(svc::Services& s) {
  GameState game;
  Tally tally;

  s.startProgram();
  s.clearScreen();
  // Keys typed before the title screen do not count.
  while (!s.readKey().empty()) {
  }
  bool quit = drawTitleScreen(s);
  if (!quit) {
    runDollarFrame(s);
    do {
      playOneGame(s, game, tally);
    } while (askPlayAgain(s, game));
  }
  runCircleShower(s);
  showFinalScreen(s, tally);
  s.clearScreen();
  s.closeAllFiles();
  s.endProgram();
}

void playOneGame(svc::Services& s, GameState& game, Tally& tally) {
  game.secretNumber = s.toInteger(1 + s.floorValue(100 * s.nextRandom(1)));
  // The colours left by the previous screen decide the background: blue after the title
  // screen, black after the play-again question.
  s.clearScreen();
  writeRulesHeader(s);

  for (;;) {
    s.setColors(4, 15);
    game.tries = s.checkInteger(game.tries + 1);
    s.printText("TRIES =");
    s.printNumber(game.tries);
    s.endLine();
    s.setColors(5, 15);
    s.printText("OK.  What is your guess?");
    s.endLine();
    s.inputLine();
    game.guess = readGuess(s);
    if (game.guess == game.secretNumber) break;

    s.setColors(3, 0);
    if (game.secretNumber > game.guess) {
      s.printText("Guess higher.");
      s.endLine();
    }
    s.setColors(4, 0);
    if (game.secretNumber < game.guess) {
      s.printText("Guess lower.");
      s.endLine();
    }
  }

  s.setColors(5, 0);
  s.beep();
  s.printText("You win!  It took ");
  s.printNumber(game.tries);
  s.printText(" guesses.");
  s.endLine();

  if (game.tries > 9) tally.longGames = s.checkInteger(tally.longGames + 1);
  game.tries = 0;
  tally.gamesCompleted = s.checkInteger(tally.gamesCompleted + 1);
}

bool askPlayAgain(svc::Services& s, GameState& game) {
  s.setColors(12, 0);
  s.inputLine("PLAY AGAIN Y/N:");
  game.playAgainAnswer = s.inputTextItem();
  return s.compareStrings(game.playAgainAnswer, "Y") == svc::Order::Equal;
}

}  // namespace hunchlot
