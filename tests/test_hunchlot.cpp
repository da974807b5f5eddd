// The guessing game, screen by screen and as a whole run, against the real services.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hunchlot/game.h"
#include "hunchlot/hunchlot.h"
#include "hunchlot/texts.h"
#include "pc/clock.h"
#include "services/services.h"
#include "support/test_host.h"

namespace {

using hunchlot::GameState;
using hunchlot::Tally;
using testing_support::TestHost;

// Runs part of the program until it returns, ends, or waits for a key that never comes.
std::string runUntilStop(const std::function<void()>& body) {
  try {
    body();
    return "returned";
  } catch (const svc::ProgramEnded& ended) {
    return ended.error ? "error " + std::to_string(*ended.error) : "ended";
  } catch (const pc::Stop& stop) {
    return std::string(pc::stopReasonName(stop.reason));
  }
}

std::string cellText(const pc::Screen& screen, int row) {
  std::string text;
  for (int column = 0; column < screen.columns; ++column) {
    char c = static_cast<char>(screen.chars[(row - 1) * screen.columns + column]);
    text += c == 0 ? ' ' : c;
  }
  return text;
}

std::string cellAttrs(const pc::Screen& screen, int row) {
  std::string hex;
  for (int column = 0; column < screen.columns; ++column) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", screen.attrs[(row - 1) * screen.columns + column]);
    hex += digits;
  }
  return hex;
}

// The expected characters and attributes of a whole screen, built from placed texts.
struct Canvas {
  int columns;
  std::vector<std::string> text;
  std::vector<std::string> attrs;  // two hex digits per cell

  Canvas(int rows, int width, std::uint8_t fill) : columns(width) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", fill);
    std::string row;
    for (int column = 0; column < width; ++column) row += digits;
    text.assign(rows, std::string(width, ' '));
    attrs.assign(rows, row);
  }
  void put(int row, int column, const std::string& s, std::uint8_t attr) {
    text[row - 1].replace(column - 1, s.size(), s);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", attr);
    for (std::size_t i = 0; i < s.size(); ++i)
      attrs[row - 1].replace((column - 1 + i) * 2, 2, digits);
  }
  void paint(int row, std::uint8_t attr) { put(row, 1, text[row - 1], attr); }

  void expectText(const pc::Screen& screen) const {
    for (int row = 1; row <= static_cast<int>(text.size()); ++row)
      EXPECT_EQ(text[row - 1], cellText(screen, row)) << "row " << row;
  }
  void expectTextAndAttrs(const pc::Screen& screen) const {
    expectText(screen);
    for (int row = 1; row <= static_cast<int>(text.size()); ++row)
      EXPECT_EQ(attrs[row - 1], cellAttrs(screen, row)) << "row " << row;
  }
};

// The program's first moments: started, screen cleared in 7 on 0. Keys reach the program one
// after each wait, as if typed while it runs (keys typed all at once would overflow the 15-key
// type-ahead queue).
struct Started {
  TestHost host;
  svc::Services s{host};
  std::vector<int> colourZero;  // palette register 0 each time it changed
  pc::Screen atLastKey;         // the screen when the latest key was handed out

  Started() {
    host.onUpdate = [this](const pc::Screen& screen) {
      if (colourZero.empty() || colourZero.back() != screen.palette[0])
        colourZero.push_back(screen.palette[0]);
    };
    host.onKey = [this](pc::KeyEvent) { atLastKey = s.screen(); };
    s.startProgram();
    s.clearScreen();
  }
  Started(const Started&) = delete;
  void type(const std::string& text) { host.typeAsRead(text); }
  void typeLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) type(line + "\r");
  }
};

constexpr double kBeepFrequency = pc::toneFrequency(1492);

// ---- fixed texts ----

TEST(HunchlotTexts, BannersAreBoxLetteringInTheirColumns) {
  // The PRESENTS lettering, byte for byte, behind 26 blanks and before 15.
  const char* presents[] = {
      "D2C4BFD2C4BFD6C4BFD6C4BFD6C4BFDAD2C4BFD6D2BFD6C4BF",
      "C7C4D9C7C2D9C7C420D3C4BFC7C42020BA20B320BA20D3C4BF",
      "D02020D0C0D9D3C4D9D3C4D9D3C4D920D020C120D020D3C4D9",
  };
  for (int line = 0; line < 3; ++line) {
    const svc::Text& banner = hunchlot::presentsBanner[line];
    std::string hex;
    for (unsigned char c : banner.substr(26, 25)) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", c);
      hex += digits;
    }
    EXPECT_EQ(presents[line], hex) << "line " << line + 1;
    EXPECT_EQ(std::string(26, ' '), banner.substr(0, 26));
    EXPECT_EQ(std::string(15, ' '), banner.substr(51));
  }
  // The maker's lettering: MORV in columns 12..23, two blank columns, ENTERTAINMENT in 26..65,
  // only box-drawing characters, and a blank last column.
  for (int line = 0; line < 3; ++line) {
    const svc::Text& banner = hunchlot::makerBanner[line];
    EXPECT_EQ(std::string(11, ' '), banner.substr(0, 11)) << "line " << line + 1;
    EXPECT_EQ("  ", banner.substr(23, 2)) << "line " << line + 1;
    EXPECT_EQ(' ', banner[65]) << "line " << line + 1;
    for (char c : banner) {
      unsigned char code = static_cast<unsigned char>(c);
      EXPECT_TRUE(code == ' ' || (code >= 0xB3 && code <= 0xDA)) << "line " << line + 1;
    }
  }
  // Every word starts with a double-line upright on all three lines.
  const std::string doubleUprights = "\xBA\xC7\xD0\xD2\xD3\xD6";
  for (int column : {12, 26})
    for (int line = 0; line < 3; ++line)
      EXPECT_NE(std::string::npos, doubleUprights.find(hunchlot::makerBanner[line][column - 1]))
          << "column " << column << ", line " << line + 1;
}

// ---- title screen and quit poll ----

TEST(HunchlotTitle, WritesEveryLineInItsPlaceAndColours) {
  Started run;
  EXPECT_FALSE(hunchlot::drawTitleScreen(run.s));

  Canvas expected(25, 80, 0x07);
  for (int line = 0; line < 3; ++line) {
    expected.put(2 + line, 1, hunchlot::makerBanner[line], 0x0E);
    expected.put(5 + line, 1, hunchlot::presentsBanner[line], 0x0C);
  }
  expected.put(8, 10, hunchlot::advertisingLine, 0x0B);
  expected.put(9, 10, hunchlot::releaseLine, 0x2F);
  expected.put(10, 10, hunchlot::addressLine, 0x0D);
  expected.put(11, 10, hunchlot::authorLine, 0x1F);
  expected.put(12, 10, hunchlot::rightsLine, 0x1F);
  for (int line = 0; line < 3; ++line)
    expected.put(13 + line, 10, hunchlot::description[line], 0x1F);
  expected.put(23, 5, hunchlot::startPrompt, 0x1F);
  expected.expectTextAndAttrs(run.s.screen());
  EXPECT_EQ(24, run.s.screen().cursorRow);
  EXPECT_EQ(1, run.s.screen().cursorColumn);
}

TEST(HunchlotTitle, OnlyAnUpperCaseQQuitsAndThePollTakesOneKey) {
  struct Case {
    const char* typed;
    bool quit;
    const char* left;  // what a later poll reads
  } cases[] = {
      {"", false, ""}, {"Q", true, ""}, {"q", false, ""}, {"QZ", true, "Z"}, {"ab", false, "b"},
  };
  for (const Case& c : cases) {
    TestHost host;
    svc::Services s(host);
    s.startProgram();
    s.clearScreen();
    host.type(c.typed);
    EXPECT_EQ(c.quit, hunchlot::drawTitleScreen(s)) << c.typed;
    std::string left;
    runUntilStop([&] { left = s.readKey(); });
    EXPECT_EQ(c.left, left) << c.typed;
  }
}

// ---- dollar frame ----

TEST(HunchlotDollarFrame, AWaitingKeyEndsItBeforeAnyFrame) {
  const pc::KeyEvent keys[] = {{'k', 0x25}, {'Q', 0x10}, {0, 72}, {0, 59}};
  for (const pc::KeyEvent& key : keys) {
    TestHost host;
    svc::Services s(host);
    s.startProgram();
    s.clearScreen();
    host.press(key.character, key.scan);
    hunchlot::runDollarFrame(s);
    EXPECT_EQ(0, host.waits);
    EXPECT_EQ(std::string(80, ' '), cellText(s.screen(), 1));
    EXPECT_EQ(std::string(80, ' '), cellText(s.screen(), 22));
    EXPECT_EQ("", s.readKey()) << "the key is consumed";
  }
}

// Each phase is drawn in the colours in force and then held for one tick; rows 23..25 and the
// inside of the frame are never touched.
TEST(HunchlotDollarFrame, PhasesMoveTheMarksAnticlockwise) {
  struct Case {
    int phase;
    int top, bottom;  // first "$" column of row 1 and of row 22, then every fifth
    int right, left;  // first "$" row of column 80 and of column 1 (rows 2..21), every fifth
  } cases[] = {
      {1, 1, 2, 5, 3},
      {2, 5, 3, 4, 4},
      {5, 2, 1, 6, 2},
  };
  for (const Case& c : cases) {
    TestHost host;
    svc::Services s(host);
    s.startProgram();
    s.clearScreen();
    s.setColors(15, 1);
    host.setWaitLimit(c.phase - 1);  // stop while the phase is held
    EXPECT_EQ("ticks", runUntilStop([&] { hunchlot::runDollarFrame(s); }));

    Canvas expected(25, 80, 0x07);
    for (int row : {1, 22}) {
      std::string line(80, ' ');
      for (int column = row == 1 ? c.top : c.bottom; column <= 80; column += 5)
        line[column - 1] = '$';
      expected.put(row, 1, line, 0x1F);
    }
    for (int row = 2; row <= 21; ++row) {
      expected.put(row, 80, (row - c.right) % 5 == 0 ? "$" : " ", 0x1F);
      expected.put(row, 1, (row - c.left) % 5 == 0 ? "$" : " ", 0x1F);
    }
    SCOPED_TRACE("phase " + std::to_string(c.phase));
    expected.expectTextAndAttrs(s.screen());
  }
}

TEST(HunchlotDollarFrame, AKeyTypedDuringACycleEndsItAfterTheFifthPhase) {
  Started run;
  run.type("k");  // arrives after the first phase's tick
  hunchlot::runDollarFrame(run.s);
  EXPECT_EQ(5, run.host.waits);
  std::string top(80, ' ');
  for (int column = 2; column <= 80; column += 5) top[column - 1] = '$';
  EXPECT_EQ(top, cellText(run.s.screen(), 1));
}

// ---- games ----

TEST(HunchlotGame, FirstGameOnBlueLaterGamesOnBlack) {
  Started run;
  Tally tally;
  GameState game;
  run.s.setColors(15, 1);  // as the title screen leaves them
  run.typeLines({"50", "99", "97"});
  hunchlot::playOneGame(run.s, game, tally);

  Canvas first(25, 80, 0x1F);
  first.put(1, 1, "HUNCHLOT", 0x0D);
  for (int line = 0; line < 5; ++line) first.put(3 + line, 1, hunchlot::rulesLines[line], 0x0D);
  const char* entries[] = {"50", "99", "97"};
  for (int entry = 0; entry < 3; ++entry) {
    int row = 9 + 4 * entry;
    first.put(row, 1, "TRIES = " + std::to_string(entry + 1) + " ", 0x74);
    first.put(row + 1, 1, "OK.  What is your guess?", 0x75);
    first.put(row + 2, 1, std::string("? ") + entries[entry], 0x75);
  }
  first.put(12, 1, "Guess higher.", 0x03);
  first.put(16, 1, "Guess lower.", 0x04);
  first.put(20, 1, "You win!  It took  3  guesses.", 0x05);
  first.expectTextAndAttrs(run.s.screen());
  EXPECT_EQ(21, run.s.screen().cursorRow);
  EXPECT_EQ(1, run.s.screen().cursorColumn);
  EXPECT_EQ(97, game.secretNumber);
  EXPECT_EQ(0, game.tries);
  EXPECT_EQ(std::vector<double>{kBeepFrequency}, run.host.tones);

  run.typeLines({"Y", "21"});
  ASSERT_TRUE(hunchlot::askPlayAgain(run.s, game));
  hunchlot::playOneGame(run.s, game, tally);
  Canvas second(25, 80, 0x0C);
  second.put(1, 1, "HUNCHLOT", 0x0D);
  for (int line = 0; line < 5; ++line) second.put(3 + line, 1, hunchlot::rulesLines[line], 0x0D);
  second.put(9, 1, "TRIES = 1 ", 0x74);
  second.put(10, 1, "OK.  What is your guess?", 0x75);
  second.put(11, 1, "? 21", 0x75);
  second.put(12, 1, "You win!  It took  1  guesses.", 0x05);
  second.expectTextAndAttrs(run.s.screen());
  EXPECT_EQ(2, tally.gamesCompleted);
  EXPECT_EQ(0, tally.longGames);
}

// Ten entries fill the screen: each new row is blank in the colours of the line end that
// scrolled it in, and the bottom row is never touched.
TEST(HunchlotGame, ALongGameScrollsTheWindow) {
  Started run;
  Tally tally;
  GameState game;
  run.s.setColors(12, 0);
  run.s.clearScreen();
  for (int guess = 1; guess <= 9; ++guess) run.typeLines({std::to_string(guess)});
  run.typeLines({"97"});
  hunchlot::playOneGame(run.s, game, tally);

  // Rows 1..23 hold the last 23 lines, from the fifth entry's second line on; row 24 is the
  // blank row the win line's end scrolled in.
  Canvas expected(25, 80, 0x0C);
  int row = 1;
  auto line = [&](const std::string& text, std::uint8_t attr, std::uint8_t rest) {
    expected.put(row, 1, std::string(80, ' '), rest);
    expected.put(row, 1, text, attr);
    ++row;
  };
  for (int entry = 5; entry <= 10; ++entry) {
    if (entry > 5) line("TRIES = " + std::to_string(entry) + " ", 0x74, 0x03);
    line("OK.  What is your guess?", 0x75, 0x74);
    line("? " + std::to_string(entry == 10 ? 97 : entry), 0x75, 0x75);
    if (entry < 10) line("Guess higher.", 0x03, 0x75);
  }
  line("You win!  It took  10  guesses.", 0x05, 0x75);
  line("", 0x05, 0x05);
  expected.expectTextAndAttrs(run.s.screen());
  EXPECT_EQ(24, run.s.screen().cursorRow);
  EXPECT_EQ(1, run.s.screen().cursorColumn);
}

// What a typed entry reads as, and the hint it gets (secret number 97). Entries beyond the
// integer range count like the nearest end of it.
TEST(HunchlotGame, EntriesReadAsIntegersAndGetTheirHint) {
  struct Case {
    const char* typed;
    int guess;
    const char* hint;
  } cases[] = {
      {"abc", 0, "Guess higher."},        {"", 0, "Guess higher."},
      {"0.5", 0, "Guess higher."},        {"1.5", 2, "Guess higher."},
      {"50.5", 50, "Guess higher."},      {"51.5", 52, "Guess higher."},
      {"12abc", 12, "Guess higher."},     {"98", 98, "Guess lower."},
      {"99999", 32767, "Guess lower."},   {"-99999", -32768, "Guess higher."},
      {"32767.5", 32767, "Guess lower."}, {"-32768.5", -32768, "Guess higher."},
      {"1E9", 32767, "Guess lower."},
  };
  for (const Case& c : cases) {
    Started run;
    Tally tally;
    GameState game;
    run.typeLines({c.typed});
    EXPECT_EQ("keys", runUntilStop([&] { hunchlot::playOneGame(run.s, game, tally); })) << c.typed;
    EXPECT_EQ(c.guess, game.guess) << c.typed;
    EXPECT_EQ(2, game.tries) << c.typed;
    EXPECT_EQ(std::string(c.hint) + std::string(80 - std::string(c.hint).size(), ' '),
              cellText(run.s.screen(), 12))
        << c.typed;
    EXPECT_EQ("TRIES = 2 ", cellText(run.s.screen(), 13).substr(0, 10)) << c.typed;
  }
}

TEST(HunchlotGame, TallyCountsLongGamesFromTenEntries) {
  struct Case {
    int wrongEntries;
    Tally before;
    std::int16_t triesBefore;
    const char* outcome;
    Tally after;
  } cases[] = {
      {8, {0, 0}, 0, "returned", {1, 0}},
      {9, {0, 0}, 0, "returned", {1, 1}},
      {0, {5, 2}, 0, "returned", {6, 2}},
      {0, {32767, 0}, 0, "error 6", {32767, 0}},
      {9, {32767, 32767}, 0, "error 6", {32767, 32767}},
      {0, {0, 0}, 32767, "error 6", {0, 0}},
  };
  for (const Case& c : cases) {
    Started run;
    Tally tally = c.before;
    GameState game;
    game.tries = c.triesBefore;
    for (int entry = 1; entry <= c.wrongEntries; ++entry) run.typeLines({"1"});
    run.typeLines({"97"});
    std::string label =
        std::to_string(c.wrongEntries) + " wrong, tally " + std::to_string(c.before.gamesCompleted);
    EXPECT_EQ(c.outcome, runUntilStop([&] { hunchlot::playOneGame(run.s, game, tally); })) << label;
    EXPECT_EQ(c.after.gamesCompleted, tally.gamesCompleted) << label;
    EXPECT_EQ(c.after.longGames, tally.longGames) << label;
  }
}

TEST(HunchlotGame, OnlyYPlaysAgain) {
  struct Case {
    const char* typed;
    bool again;
    const char* answer;
  } cases[] = {
      {"Y", true, "Y"},      {" Y", true, "Y"}, {"Y,N", true, "Y"}, {"y", false, "y"},
      {"YES", false, "YES"}, {"", false, ""},   {"N", false, "N"},  {"Y ", false, "Y "},
  };
  for (const Case& c : cases) {
    Started run;
    GameState game;
    run.typeLines({c.typed});
    EXPECT_EQ(c.again, hunchlot::askPlayAgain(run.s, game)) << c.typed;
    EXPECT_EQ(c.answer, game.playAgainAnswer) << c.typed;
    std::string shown = std::string("PLAY AGAIN Y/N:? ") + c.typed;
    Canvas expected(2, 80, 0x07);
    expected.put(1, 1, shown, 0x0C);
    EXPECT_EQ(expected.text[0], cellText(run.s.screen(), 1)) << c.typed;
    EXPECT_EQ(expected.attrs[0], cellAttrs(run.s.screen(), 1)) << c.typed;
  }
}

// ---- circle shower ----

TEST(HunchlotCircleShower, UpperCaseXEndsItAtOnceEvenDuringARetry) {
  // The first draw of the sequence puts the centre at x = 969, off the screen, so the second
  // poll belongs to a retry.
  TestHost referenceHost;
  svc::Services reference(referenceHost);
  reference.startProgram();
  double values[4];
  for (double& value : values) value = reference.nextRandom(1);

  struct Case {
    const char* name;
    int clockReadsBeforeX;  // X becomes available once the shower has read the clock so often
    double nextValue;       // the generator's next value: tells how many draws were made
  } cases[] = {
      {"before the first circle", 0, values[0]},
      {"during a retry", 3, values[3]},
  };
  for (const Case& c : cases) {
    Started run;
    run.type("X");
    int base = run.host.clockReads;
    run.host.releaseEarly = [&] { return run.host.clockReads - base >= c.clockReadsBeforeX; };
    hunchlot::runCircleShower(run.s);
    EXPECT_EQ(12, run.s.screen().mode) << c.name;
    EXPECT_EQ(0, run.host.waits) << c.name << ": no circle drawn";
    EXPECT_DOUBLE_EQ(c.nextValue, run.s.nextRandom(1)) << c.name;
  }
}

TEST(HunchlotCircleShower, DrawsExactly160CirclesWhenNoUpperCaseXComes) {
  Started run;
  run.s.setColors(12, 0);
  run.type("x");
  hunchlot::runCircleShower(run.s);
  EXPECT_EQ(160, run.host.waits) << "one tick after each filled circle";
  EXPECT_EQ("", run.s.readKey()) << "the lower-case x was consumed";
  const pc::Screen& screen = run.s.screen();
  ASSERT_EQ(12, screen.mode);
  std::set<int> colours(screen.pixels.begin(), screen.pixels.end());
  EXPECT_TRUE(colours.count(15)) << "the last disc is white";
  EXPECT_GE(colours.size(), 8u);
}

// ---- final screen ----

TEST(HunchlotFinalScreen, ShowsTheTallyAsAScoreWithItsVerdict) {
  struct Case {
    Tally tally;
    const char* score;
    const char* side;    // at row 1, column 40; "" for none
    const char* remark;  // at row 10, column 5; "" for none
  } cases[] = {
      {{0, 0}, " 0 ", "", ""},
      {{4, 4}, " 0 ", "", ""},
      {{3, 1}, " 2 ", "-ON THE WIN SIDE.", "I WOULD RATHER OWE YOU THAN BEAT YOU OUT OF IT."},
      {{1, 0}, " 1 ", "-ON THE WIN SIDE.", "I WOULD RATHER OWE YOU THAN BEAT YOU OUT OF IT."},
      {{1, 3}, " 2 ", "-ON THE LOSS SIDE.", "YOUR DEBT IS FORGIVEN."},
  };
  for (const Case& c : cases) {
    Started run;
    run.s.setScreenMode(12);
    run.type(" ");
    hunchlot::showFinalScreen(run.s, c.tally);
    std::string label =
        std::to_string(c.tally.gamesCompleted) + "/" + std::to_string(c.tally.longGames);
    SCOPED_TRACE(label);

    const pc::Screen& screen = run.s.screen();
    Canvas expected(30, 80, 0);
    expected.put(1, 5, "YOU HAVE CHOSEN TO CANCEL THE GAME", 0);
    if (*c.side) expected.put(1, 40, c.side, 0);
    expected.put(2, 5, std::string("YOUR FINAL SCORES ARE-") + c.score, 0);
    for (int line = 0; line < 3; ++line) {
      expected.put(3 + line, 1, hunchlot::makerBanner[line], 0);
      expected.put(6 + line, 1, hunchlot::presentsBanner[line], 0);
    }
    expected.put(9, 10, hunchlot::advertisingLine, 0);
    if (*c.remark) expected.put(10, 5, c.remark, 0);
    expected.put(11, 10, hunchlot::releaseLine, 0);
    expected.put(12, 10, hunchlot::addressLine, 0);
    expected.put(13, 1, "PRESS SPACEBAR TO END", 0);
    expected.expectText(screen);
    EXPECT_EQ(14, screen.cursorRow);
    EXPECT_EQ(1, screen.palette[0]) << "colour 0 shows blue";
    EXPECT_EQ((std::vector<int>{0, 3, 0, 2, 0, 1}), run.colourZero);

    // The text colour of each row: the colours of its pixels other than colour 0.
    std::vector<std::set<int>> inks(31);
    for (int y = 0; y < screen.height; ++y)
      for (int x = 0; x < screen.width; ++x)
        if (int colour = screen.pixels[y * screen.width + x]) inks[y / 16 + 1].insert(colour);
    for (int row = 1; row <= 30; ++row) {
      std::set<int> ink;
      if (row <= 5) ink = {14};
      if (row >= 6 && row <= 8) ink = {12};
      if (row == 9) ink = {11};
      if (row == 10 && *c.remark) ink = {14};
      if (row == 11 || row == 13) ink = {15};
      if (row == 12) ink = {13};
      EXPECT_EQ(ink, inks[row]) << "row " << row;
    }
  }
}

TEST(HunchlotFinalScreen, OnlyTheSpaceBarEndsIt) {
  TestHost host;
  svc::Services s(host);
  s.startProgram();
  s.setScreenMode(12);
  host.type("\r\x1byq");
  host.press(0, 72);  // Up arrow
  EXPECT_EQ("keys", runUntilStop([&] { hunchlot::showFinalScreen(s, Tally{}); }));

  host.type(" Z");
  hunchlot::showFinalScreen(s, Tally{});
  EXPECT_EQ("Z", s.readKey()) << "nothing read after the space bar";
}

// ---- whole runs ----

// The secret numbers come in the same order in every run: each game is won with its first
// entry only if the number typed is the one the generator gives.
TEST(HunchlotRun, EightGamesHaveTheFixedSecretNumbers) {
  Started run;
  run.type("t");  // taken by the title's quit poll
  run.type("k");  // ends the "$" frame
  const int secrets[] = {97, 21, 52, 14, 88, 3, 48, 96};
  for (int game = 0; game < 8; ++game)
    run.typeLines({std::to_string(secrets[game]), game < 7 ? "Y" : "N"});
  run.type("X");
  EXPECT_EQ("keys", runUntilStop([&] { hunchlot::runGame(run.s); }));

  const pc::Screen& screen = run.s.screen();
  ASSERT_EQ(12, screen.mode) << "waiting on the final screen";
  EXPECT_EQ(std::string(4, ' ') + "YOU HAVE CHOSEN TO CANCEL THE GAME -ON THE WIN SIDE.",
            cellText(screen, 1).substr(0, 56));
  EXPECT_EQ("    YOUR FINAL SCORES ARE- 8 ", cellText(screen, 2).substr(0, 29));
  EXPECT_EQ(std::vector<double>(8, kBeepFrequency), run.host.tones);
}

TEST(HunchlotRun, AQuitKeyOnTheTitleScreenSkipsToTheEnd) {
  Started run;
  run.type("QX ");
  run.host.releaseEarly = [&] {
    return cellText(run.s.screen(), 23).substr(4, 26) == hunchlot::startPrompt;
  };
  EXPECT_EQ("ended", runUntilStop([&] { hunchlot::runGame(run.s); }));

  const pc::Screen& last = run.atLastKey;  // when the space bar was handed out
  ASSERT_EQ(12, last.mode);
  EXPECT_EQ("    YOUR FINAL SCORES ARE- 0 ", cellText(last, 2).substr(0, 29));
  EXPECT_EQ(std::string(4, ' ') + "YOU HAVE CHOSEN TO CANCEL THE GAME" + std::string(42, ' '),
            cellText(last, 1));
  EXPECT_TRUE(run.host.tones.empty());

  const pc::Screen& end = run.s.screen();
  EXPECT_EQ(0, end.mode) << "back on the start-up text screen";
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(std::string(80, ' '), cellText(end, row));
}

}  // namespace
