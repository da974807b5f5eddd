// The text console and keyboard: wrap, pending-wrap, fit and scroll rules, colours and cursor
// errors, the number format, key polling and idle waits, line input and its item readers,
// the beep, and the end and error report of a program.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "services/services.h"
#include "support/services_test.h"
#include "support/test_host.h"

namespace {

using pc::KeyEvent;
using svc::ProgramEnded;
using svc::Services;

// Pairs of character code and scan code. A character code of 0 marks an extended key, which is
// known by its scan code alone, as for the arrows and F1.
constexpr KeyEvent kEnter{13, 28}, kBackspace{8, 14}, kEsc{27, 1}, kLeft{0, 75}, kF1{0, 59},
    kUp{0, 72};

// The loop variable is unsigned so that bytes from 0x80 on keep their value as character codes.
// The scan code stays 0, as the tests using this look at the characters only.
std::vector<KeyEvent> keysOf(const std::string& text) {
  std::vector<KeyEvent> keys;
  for (unsigned char c : text) keys.push_back({c, 0});
  return keys;
}

class Console : public testing_support::ServicesTest {
 protected:
  std::vector<bool> cursorWhileWaiting;  // whether the cursor was shown at each key wait

  // The hook is installed before the base class sets up, so it is in place for any key wait from
  // then on. Other kinds of wait are ignored; the flag records how the screen looked at the moment
  // of waiting.
  void SetUp() override {
    host.onWait = [this](pc::WaitFor what, const pc::Screen& screen) {
      if (what == pc::WaitFor::Key) cursorWhileWaiting.push_back(screen.cursorShown);
    };
    ServicesTest::SetUp();
  }

  // Rows count from 1 while chars is one flat array, row after row: on 80 columns row 2 starts at
  // index 80. The result has exactly the row's length, with blanks and zero bytes kept.
  std::string row(int r) const {
    const auto& sc = s.screen();
    auto begin = sc.chars.begin() + (r - 1) * sc.columns;
    return std::string(begin, begin + sc.columns);
  }
  std::uint8_t attr(int r, int c) const {
    // Row and column both count from 1, so (24, 1) on an 80-column screen is index 1840.
    return s.screen().attrs[(r - 1) * s.screen().columns + (c - 1)];
  }
  std::pair<int, int> cursor() const { return {s.screen().cursorRow, s.screen().cursorColumn}; }

  // Marks column 1 of every row: 'A' for row 1 ... 'X' for row 24, '#' on the bottom row.
  void labelRows() {
    // The loop sets the cursor for each label, so no label depends on where the one before it left
    // the cursor. A failed write test can then be read off the letters.
    for (int r = 1; r <= 25; ++r) {
      s.moveCursor(r, 1);
      s.printText(std::string(1, r == 25 ? '#' : static_cast<char>('A' + r - 1)));
    }
  }
  // Valid after labelRows as long as column 1 of the labelled rows is not overwritten before it
  // reaches the top: after one scroll row 1 shows 'B', which gives 1, and after two 'C', which
  // gives 2.
  int scrolls() const { return row(1)[0] - 'A'; }

  // Types the keys, then Enter, into one inputLine.
  void typeLine(const std::vector<KeyEvent>& keys, const std::optional<svc::Text>& prompt = {}) {
    // The keys are queued before the call because inputLine does not return until it has read
    // Enter. Enter goes last, and without it the run would be stopped for lack of keys.
    host.typeOverTime(keys);
    host.typeOverTime({kEnter});
    s.inputLine(prompt);
  }

  // Runs a call that has to end the program and hands back a copy of the exception for the checks.
  // Another type of exception passes through and fails the test by itself. If nothing is thrown,
  // the failure is recorded and an empty result lets the test continue.
  template <typename Call>
  ProgramEnded failure(Call call) {
    try {
      call();
    } catch (const ProgramEnded& ended) {
      return ended;
    }
    ADD_FAILURE() << "no execution error";
    return {};
  }
};

// ---- writing, wrap, fit and scroll ----

struct WriteCase {
  // One write from a given position on the 80 by 25 text screen, with the cursor and the number of
  // scrolls expected afterwards. An expected column of 0 stands for a pending wrap: the row is
  // full, but the move to the next one has not happened yet.
  const char* name;
  int row, column, length;
  bool endLineAfter;
  int expectRow, expectColumn, expectScrolls;
};

TEST_F(Console, WrapPendingWrapFitAndScrollRules) {
  const WriteCase cases[] = {
      {"full row on row 5", 5, 1, 80, false, 6, 1, 0},
      {"full row on row 5, endLine", 5, 1, 80, true, 7, 1, 0},
      {"full row on row 24 leaves the wrap pending", 24, 1, 80, false, 24, 0, 0},
      {"full row on row 24, endLine scrolls twice", 24, 1, 80, true, 24, 1, 2},
      {"one character in the last column of row 20", 20, 80, 1, false, 21, 1, 0},
      {"one character in the last column of row 24", 24, 80, 1, false, 24, 0, 0},
      {"fit rule moves a 10-character text to the next row", 3, 75, 10, false, 4, 11, 0},
      {"a text longer than a row wraps in place", 3, 75, 81, false, 4, 76, 0},
      {"wrap inside a text on row 24 scrolls at once", 24, 1, 85, false, 24, 6, 1},
      {"fit rule on row 24 scrolls", 24, 75, 10, false, 24, 11, 1},
      {"fit rule on the bottom row scrolls", 25, 75, 10, false, 24, 11, 1},
      {"endLine on row 24", 24, 3, 1, true, 24, 1, 1},
      {"endLine on the bottom row", 25, 3, 1, true, 24, 1, 1},
      {"a text longer than a row on the bottom row", 25, 2, 82, false, 24, 4, 1},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a cleared and newly labelled screen, since scrolls() counts from the
    // first label.
    s.clearScreen();
    labelRows();
    s.moveCursor(c.row, c.column);
    // Ten characters from column 75 would end in column 84, so they move to the next row and the
    // cursor stops at column 11. 81 characters fit no row and are split instead: 6 on the first
    // row, 75 on the next, cursor at 76.
    s.printText(std::string(c.length, '*'));
    // After a full row 24 this scrolls twice, once for the pending wrap and once for the line end
    // itself. On row 5 the wrap has already been done, so the line end just moves from row 6 to
    // row 7.
    if (c.endLineAfter) s.endLine();
    EXPECT_EQ(cursor(), std::make_pair(c.expectRow, c.expectColumn));
    EXPECT_EQ(scrolls(), c.expectScrolls);
    // The cases that start on row 25 begin at column 2 or later, so the mark in column 1 can
    // change only through a scroll.
    EXPECT_EQ(row(25)[0], '#');  // the bottom row never scrolls
  }
}

TEST_F(Console, PendingWrapScrollsOnTheNextWrite) {
  // The last cell of the scrolling window. Writing there fills it without scrolling, so the first
  // character is still found on row 24.
  s.moveCursor(24, 80);
  s.printText("a");
  EXPECT_EQ(row(24)[79], 'a');
  s.printText("b");
  EXPECT_EQ(row(23)[79], 'a');
  // The delayed scroll comes before the character is written: 'a' has moved to row 23, and 'b'
  // opens a row that is otherwise blank.
  EXPECT_EQ(row(24), "b" + std::string(79, ' '));
  EXPECT_EQ(cursor(), std::make_pair(24, 2));
}

TEST_F(Console, FullLastWindowRowThenEndLineLeavesABlankRowInTheCurrentBackground) {
  s.moveCursor(25, 1);
  s.printText("bottom");
  // Set after "bottom" was written, so row 25 keeps the start-up attribute 0x07. Foreground 14 on
  // background 1 gives 0x1E, which the two rows scrolled in must have in their blanks too.
  s.setColors(14, 1);
  s.moveCursor(24, 1);
  s.printText(std::string(80, 'x'));
  s.endLine();
  // The full row moves up by two, from 24 to 22: one scroll for the wrap left pending, one for
  // endLine.
  EXPECT_EQ(row(22), std::string(80, 'x'));
  EXPECT_EQ(row(23), std::string(80, ' '));
  EXPECT_EQ(row(24), std::string(80, ' '));
  for (int c = 1; c <= 80; ++c) {
    ASSERT_EQ(attr(23, c), 0x1E);
    ASSERT_EQ(attr(24, c), 0x1E);
  }
  EXPECT_EQ(row(25).substr(0, 6), "bottom");
  EXPECT_EQ(attr(25, 1), 0x07);
}

TEST_F(Console, FitRuleWritesTheTextWholeOnTheNextRow) {
  s.moveCursor(3, 75);
  s.printText("0123456789");
  // The row the cursor was on stays blank, since the text is moved as a whole and no part of it is
  // written in columns 75 to 80.
  EXPECT_EQ(row(3), std::string(80, ' '));
  EXPECT_EQ(row(4).substr(0, 10), "0123456789");

  s.moveCursor(6, 75);
  std::string longText(81, 'L');
  s.printText(longText);
  EXPECT_EQ(row(6).substr(74), std::string(6, 'L'));
  // Longer than a row, so moving it would not help. The 6 columns left on row 6 are filled and the
  // other 75 characters go to row 7.
  EXPECT_EQ(row(7).substr(0, 75), std::string(75, 'L'));
}

TEST_F(Console, ControlCodesAreDrawnNotActedOn) {
  s.moveCursor(2, 1);
  s.printText(std::string("\a\b\t\n\r", 5));
  // The cells hold the codes themselves, and the cursor has advanced one column for each. Acting
  // on the line feed or the tab would have put it elsewhere.
  EXPECT_EQ(row(2).substr(0, 5), std::string("\a\b\t\n\r", 5));
  EXPECT_EQ(cursor(), std::make_pair(2, 6));
}

// ---- colours and cursor ----

TEST_F(Console, ClearScreenTakesTheCurrentColoursOnAllRows) {
  s.printText("text");
  // Foreground 15 on background 1 is attribute 0x1F, expected in each cell after the clearing,
  // those of the bottom row included.
  s.setColors(15, 1);
  s.moveCursor(10, 10);
  s.clearScreen();
  for (int r = 1; r <= 25; ++r) {
    ASSERT_EQ(row(r), std::string(80, ' '));
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(attr(r, c), 0x1F) << r << "," << c;
  }
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(Console, SetColorsBuildsTheAttribute) {
  struct Case {
    std::optional<int> foreground, background;
    // The low four bits are the foreground, the next three the background and the top bit is
    // blinking. Background 15 loses its upper bit and becomes 7, so with foreground 4 the result
    // is 0x74; foreground 31 is 15 plus blinking, or 0x8F.
    std::uint8_t attribute;  // starting from 0x07
  } cases[] = {
      {4, 15, 0x74},             // red on light grey: background 15 shows as 7
      {5, 9, 0x15},              // background 9 shows as blue
      {20, std::nullopt, 0x84},  // 16..31: blinking colour f-16
      {31, 0, 0x8F},
      {std::nullopt, 3, 0x37},  // foreground kept
      {0, std::nullopt, 0x00},
  };
  for (const Case& c : cases) {
    // Brings the attribute back to 0x07, so that a row leaving one colour out shows which value
    // was kept rather than what the row before it set.
    s.setColors(7, 0);
    s.setColors(c.foreground, c.background);
    s.moveCursor(1, 1);
    s.printText("x");
    EXPECT_EQ(attr(1, 1), c.attribute)
        << c.foreground.value_or(-1) << "," << c.background.value_or(-1);
  }
  // The background keeps the blink bit and the foreground, the foreground keeps the background.
  s.setColors(17, 2);
  // 17 on 2 gives 0xA1. Changing the background alone makes it 0xE1, with the blink bit kept;
  // foreground 3 then clears that bit, because it is below 16, and leaves 0x63.
  s.setColors(std::nullopt, 6);
  s.setColors(3);
  s.moveCursor(1, 1);
  s.printText("x");
  EXPECT_EQ(attr(1, 1), 0x63);
}

TEST_F(Console, OutOfRangeArgumentsAreError5) {
  struct Case {
    const char* name;
    std::optional<int> first, second;
    // The two calls take the same kind of arguments, so one table serves both: first and second
    // are foreground and background, or row and column.
    bool colours;  // setColors, else moveCursor
  } cases[] = {
      {"foreground 32", 32, std::nullopt, true},
      {"foreground -1", -1, std::nullopt, true},
      {"background 16", 7, 16, true},
      {"background -1", std::nullopt, -1, true},
      {"row 26", 26, 1, false},
      {"row 0", 0, 1, false},
      {"column 81", 1, 81, false},
      {"column 0", std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The position is taken once and passed on explicitly. Left to its default it would be that of
    // the call inside the lambda, and the report could not be compared with where.line().
    auto where = svc::Where::current();
    ProgramEnded ended = failure([&] {
      if (c.colours) {
        s.setColors(c.first, c.second, where);
      } else {
        s.moveCursor(c.first, c.second, where);
      }
    });
    // An error gives exit status 1, while the error number goes into the exception and the report.
    EXPECT_EQ(pc::exitStatus(ended), 1);
    EXPECT_EQ(ended.error, 5);
    EXPECT_EQ(ended.report, "Error 5 at pgm-ctr: " + std::to_string(where.line()));
  }
}

TEST_F(Console, MoveCursorAcceptsTheBottomRowAndTheLastColumn) {
  s.moveCursor(25, 1);
  EXPECT_EQ(cursor(), std::make_pair(25, 1));
  s.moveCursor(1, 80);
  EXPECT_EQ(cursor(), std::make_pair(1, 80));
  // An argument left out keeps its old value: the column stays at 80 here, and in the next call
  // the row stays at 7.
  s.moveCursor(7);
  EXPECT_EQ(cursor(), std::make_pair(7, 80));
  s.moveCursor(std::nullopt, 3);
  EXPECT_EQ(cursor(), std::make_pair(7, 3));
}

TEST_F(Console, AFailingRowMovesNothingAndTheReportFollowsTheOldCursor) {
  s.moveCursor(10, 5);
  // The report goes on the line after the cursor. Had the refused call moved anything first, the
  // text would not appear on row 11, just below the old row 10.
  failure([&] { s.moveCursor(26, 1); });
  EXPECT_EQ(row(11).substr(0, 7), "Error 5");
}

// ---- number format ----

TEST_F(Console, PrintNumberFormat) {
  struct Case {
    double value;
    // A leading blank or minus, at most seven significant digits, no zero before the point, and
    // one blank after. 9999999 still fits in plain digits, while 10000000 needs eight and turns
    // into 1E+07; 123456.75 is rounded to 123456.8.
    const char* text;
  } cases[] = {
      {5, " 5 "},
      {-3, "-3 "},
      {0, " 0 "},
      {-0.0, " 0 "},
      {32767, " 32767 "},
      {-32768, "-32768 "},
      {1234567, " 1234567 "},
      {-9999999, "-9999999 "},
      {10000000, " 1E+07 "},
      {12345678, " 1.234568E+07 "},
      {0.5, " .5 "},
      {-2.5, "-2.5 "},
      {3.25, " 3.25 "},
      {0.001, " .001 "},
      {1.5e-10, " 1.5E-10 "},
      {123456.75, " 123456.8 "},
      {2.0 / 3.0, " .6666667 "},
  };
  for (const Case& c : cases) {
    s.clearScreen();
    s.printNumber(c.value);
    std::string expected = c.text;
    // Compares one cell more than the text, so a stray character after the closing blank is
    // noticed. The cursor check then confirms that the closing blank itself was written.
    EXPECT_EQ(row(1).substr(0, expected.size() + 1), expected + " ") << c.value;
    EXPECT_EQ(cursor(), std::make_pair(1, static_cast<int>(expected.size()) + 1)) << c.value;
  }
}

TEST_F(Console, PrintNumberCountsAllItsCharactersForTheFitRule) {
  s.moveCursor(2, 74);
  // The blank at the end counts as well: 74 + 7 - 1 is column 80, so the number stays on row 2.
  // One column further it would end in column 81 and moves to row 6 instead.
  s.printNumber(-32768);  // 7 characters fit exactly in 74..80
  EXPECT_EQ(row(2).substr(73), "-32768 ");
  EXPECT_EQ(cursor(), std::make_pair(3, 1));
  s.moveCursor(5, 75);
  s.printNumber(-32768);
  EXPECT_EQ(row(6).substr(0, 7), "-32768 ");
}

// ---- keyboard ----

TEST_F(Console, ReadKeyTexts) {
  struct Case {
    KeyEvent key;
    // An extended key reads as a zero byte followed by its scan code as a character: up has scan
    // code 72, which is 'H'. The string needs an explicit length because of the zero byte.
    std::string text;
  } cases[] = {
      {{'q', 16}, "q"},
      {{'Q', 16}, "Q"},
      {kEnter, "\r"},
      {kEsc, "\x1b"},
      {kBackspace, "\b"},
      {{' ', 57}, " "},
      {kUp, std::string("\0H", 2)},
      {kF1, std::string("\0;", 2)},
      {{0xE1, 0}, "\xE1"},
  };
  // All nine keys wait at once, fewer than the fifteen that type-ahead keeps, and are then read
  // back in the same order.
  for (const Case& c : cases) host.typeNow({c.key});
  for (const Case& c : cases) {
    const std::string got = s.readKey();
    EXPECT_EQ(got, c.text);
    // Only a key without a character code is an extended key, and its scan code is the key's.
    EXPECT_EQ(svc::isExtendedKey(got), c.key.character == 0);
    EXPECT_EQ(svc::scanCode(got), c.key.character == 0 ? c.key.scan : 0);
  }
  EXPECT_EQ(s.readKey(), "");
  EXPECT_FALSE(svc::isExtendedKey(""));
  // The single empty poll above did not wait either; a wait starts with the second empty poll in a
  // row.
  EXPECT_EQ(host.waits, 0);
}

// The key names are what readKey returns for those keys.
TEST_F(Console, KeyNamesAreReadKeyTexts) {
  struct Case {
    KeyEvent key;
    std::string_view name;
  } cases[] = {
      {kEnter, svc::key::enter},         {kEsc, svc::key::escape},
      {kBackspace, svc::key::backspace}, {{'\t', 15}, svc::key::tab},
      {{' ', 57}, svc::key::space},      {kUp, svc::key::up},
      {{0, 0x50}, svc::key::down},       {{0, 0x4B}, svc::key::left},
      {{0, 0x4D}, svc::key::right},      {{0, 0x47}, svc::key::home},
      {{0, 0x4F}, svc::key::end},        {{0, 0x49}, svc::key::pageUp},
      {{0, 0x51}, svc::key::pageDown},   {{0, 0x52}, svc::key::insert},
      {{0, 0x53}, svc::key::del},        {kF1, svc::key::f1},
      {{0, 0x40}, svc::key::f6},         {{0, 0x44}, svc::key::f10},
      {{0, 0x85}, svc::key::f11},        {{0, 0x86}, svc::key::f12},
  };
  for (const Case& c : cases) {
    // Typed and read one at a time: the table has twenty keys, more than type-ahead keeps, so
    // typing them together would lose the last five.
    host.typeNow({c.key});
    EXPECT_EQ(s.readKey(), c.name);
  }
}

TEST_F(Console, TypeAheadKeepsTheOldestFifteenKeys) {
  host.typeNow(keysOf("ABCDEFGHIJKLMNOPQRST"));
  std::string got;
  // An empty text means no key is left, so it ends the loop. Twenty letters were typed and the
  // first fifteen, A to O, come out; the later ones are dropped, not the oldest.
  for (std::string key; !(key = s.readKey()).empty();) got += key;
  EXPECT_EQ(got, "ABCDEFGHIJKLMNO");
}

TEST_F(Console, RepeatedEmptyPollWaitsOncePerRepeat) {
  // The key comes after three ticks. The first poll returns at once, the next two each wait and
  // find nothing, and the third wait brings the key, so the fourth poll returns it.
  host.pressIn(3, {'k', 37});
  EXPECT_EQ(s.readKey(), "");
  EXPECT_EQ(host.keyWaits, 0);
  EXPECT_EQ(s.readKey(), "");
  EXPECT_EQ(s.readKey(), "");
  EXPECT_EQ(host.keyWaits, 2);
  EXPECT_EQ(s.readKey(), "k");
  EXPECT_EQ(host.keyWaits, 3);
  EXPECT_EQ(s.readKey(), "");  // the key was activity: no wait
  EXPECT_EQ(host.keyWaits, 3);
}

TEST_F(Console, IdleWaitsFollowWhatHappenedInBetween) {
  struct Case {
    const char* name;
    // A plain function pointer, which the lambdas convert to because they capture nothing; each
    // gets the Services to act on as its argument.
    void (*between)(Services&);
    int keyWaits;
  } cases[] = {
      {"nothing", [](Services&) {}, 1},
      {"output", [](Services& services) { services.printText("x"); }, 0},
      {"cursor move", [](Services& services) { services.moveCursor(3, 3); }, 0},
      {"random number", [](Services& services) { services.nextRandom(1); }, 0},
      {"clock read", [](Services& services) { services.clockSeconds(); }, 0},
      {"pure values",
       [](Services& services) {
         // Calls that only compute a value do not count as activity, so a polling loop that does
         // arithmetic between its polls still waits instead of spinning.
         services.toInteger(2.5);
         services.substring("abc", 1, 2);
         services.compareStrings("a", "b");
         services.findText(1, "abc", "c");
         services.textLength("abc");
         services.floorValue(1.5);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A host and Services of its own for each row, so that no activity is carried over from the
    // row before.
    testing_support::TestHost paced;
    // Far enough off that both polls find nothing; a key arriving earlier would count as activity
    // and hide the effect being tested.
    paced.pressIn(100, {'z', 44});
    Services fresh(paced);
    fresh.startProgram();
    // This poll is empty and sets the starting point. Whether the second one waits then depends
    // only on what was done between the two.
    fresh.readKey();
    c.between(fresh);
    fresh.readKey();
    EXPECT_EQ(paced.keyWaits, c.keyWaits);
  }
}

TEST_F(Console, RepeatedClockReadWithEqualTicksWaits) {
  double first = s.clockSeconds();
  EXPECT_EQ(host.waits, 0);
  // Reading the clock twice without activity waits for one tick, so the value moves on by the
  // length of a tick, about 0.055 seconds. A loop that waits on the clock thus makes progress.
  double second = s.clockSeconds();
  EXPECT_EQ(host.waits, 1);
  EXPECT_NEAR(second - first, 0.0549254932, 1e-9);
  // Output is activity: the clock read after it returns at once and the count stays at 1.
  s.printText("x");
  s.clockSeconds();
  EXPECT_EQ(host.waits, 1);
  s.readKey();  // an empty poll after a clock read does not wait either
  EXPECT_EQ(host.waits, 1);
}

TEST_F(Console, BeepPlaysTheBellToneAndWaitsEightTicks) {
  std::uint32_t start = host.now();
  s.beep();
  ASSERT_EQ(host.tones.size(), 1u);
  EXPECT_NEAR(host.tones[0], 799.7, 0.1);
  // Eight ticks are about 0.44 seconds, and they pass before beep returns.
  EXPECT_EQ(host.now() - start, 8u);
  s.clockSeconds();  // beep is activity: the next clock read does not wait
  // A wait in the clock read would have brought the difference to nine.
  EXPECT_EQ(host.now() - start, 8u);
}

TEST_F(Console, WaitNextTickReturnsAtTheNextTick) {
  std::uint32_t start = host.now();
  s.waitNextTick();
  EXPECT_EQ(host.now(), start + 1);
}

// ---- line input ----

TEST_F(Console, InputLineEditing) {
  struct Case {
    const char* name;
    std::vector<KeyEvent> keys;
    // The echo shows the cells that were erased as blanks. After "ab", Esc and "x", the row reads
    // "? x" and a blank where the b had been, while the line itself holds just "x".
    std::string line, echo;
  } cases[] = {
      {"plain", keysOf("abc"), "abc", "? abc "},
      {"backspace", {{'a', 0}, {'b', 0}, {'X', 0}, kBackspace, {'c', 0}}, "abc", "? abc "},
      {"left arrow", {{'a', 0}, {'X', 0}, kLeft, kLeft, {'b', 0}}, "b", "? b   "},
      {"backspace on an empty line keeps the prompt", {kBackspace, kLeft, {'a', 0}}, "a", "? a "},
      {"esc erases everything", {{'a', 0}, {'b', 0}, kEsc, {'x', 0}}, "x", "? x  "},
      {"key without a character",
       {{'a', 0}, kF1, {'b', 0}},
       std::string("a\0b", 3),
       std::string("? a\0b ", 6)},
  };
  // Two rows for each case, since Enter moves the cursor to the row after the echo. Six cases use
  // rows 1 to 12, so nothing scrolls.
  int r = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.moveCursor(r, 1);
    typeLine(c.keys);
    EXPECT_EQ(row(r).substr(0, c.echo.size()), c.echo);
    EXPECT_EQ(cursor(), std::make_pair(r + 1, 1));
    // None of these lines contains a comma or a quote, so one text item returns the line whole,
    // the zero byte typed by F1 included.
    EXPECT_EQ(s.inputTextItem(), c.line);
    r += 2;
  }
}

TEST_F(Console, InputLineShowsTheCursorOnlyWhileReading) {
  typeLine(keysOf("ab"), "PLAY AGAIN Y/N:");
  EXPECT_EQ(row(1).substr(0, 20), "PLAY AGAIN Y/N:? ab ");
  // Without this check the loop below would pass even if no wait had been recorded.
  ASSERT_FALSE(cursorWhileWaiting.empty());
  for (bool shown : cursorWhileWaiting) EXPECT_TRUE(shown);
  EXPECT_FALSE(s.screen().cursorShown);
}

TEST_F(Console, InputLineFlags) {
  host.typeOverTime(keysOf("7"));
  host.typeOverTime({kEnter});
  // With both flags set the prompt is written without "? " after it, and Enter does not move to
  // the next line: the cursor stays at column 4, just behind "N=7".
  s.inputLine("N=", true, true);
  EXPECT_EQ(row(1).substr(0, 4), "N=7 ");
  EXPECT_EQ(cursor(), std::make_pair(1, 4));
  EXPECT_EQ(s.inputNumberItem(), 7);
}

TEST_F(Console, InputLineKeepsAtMost255Characters) {
  // Characters past 255 are dropped as they come. Backspace therefore removes the 255th, leaving
  // 254, and the y fits again; had the surplus been kept, Backspace would have taken one of those.
  std::vector<KeyEvent> keys = keysOf(std::string(300, 'x'));
  keys.push_back(kBackspace);
  keys.push_back({'y', 21});
  typeLine(keys);
  EXPECT_EQ(s.inputTextItem(), std::string(254, 'x') + "y");
}

TEST_F(Console, InputLineEchoWrapsAndErasesBackAcrossRows) {
  s.moveCursor(24, 1);
  typeLine([] {
    std::vector<KeyEvent> keys = keysOf(std::string(79, 'w'));  // "? " + 78 fill row 24
    keys.push_back(kBackspace);
    // The first one erases the character at the start of row 24, the second has to go back to
    // column 80 of the row above, which by then is row 23.
    keys.push_back(kBackspace);
    return keys;
  }());
  // The 79th character scrolled the window and landed on row 24; the second erasure went back
  // across the row boundary, and Enter moved on to row 24.
  EXPECT_EQ(row(23), "? " + std::string(77, 'w') + " ");
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
  // 79 characters typed less two erased; the wrap on the screen has no effect on the line itself.
  EXPECT_EQ(s.inputTextItem(), std::string(77, 'w'));
}

TEST_F(Console, InputNumberItem) {
  struct Case {
    std::string typed;
    // Reading stops at the first character that does not fit, and without a number the item is 0:
    // "12abc" is 12 and "- 5" is 0. D works like E as exponent mark. &HFFFF is taken as a signed
    // 16-bit value, -1, while &H10000 no longer fits in 16 bits and gives 65536.
    double value;
  } cases[] = {
      {"abc", 0},         {"", 0},         {" 7x", 7},   {"4.5", 4.5},   {"12abc", 12},
      {"-3", -3},         {"+2", 2},       {".5", 0.5},  {"1.2.3", 1.2}, {"1E3", 1000},
      {"1.5d2", 150},     {"25e-1", 2.5},  {"2E", 2},    {"&H1F", 31},   {"&hff", 255},
      {"&HFFFF", -1},     {"&B101", 5},    {"&O17", 15}, {"&Q17", 15},   {"&17", 15},
      {"&H10000", 65536}, {"1e-99999", 0}, {"\t 8", 8},  {"- 5", 0},
  };
  for (const Case& c : cases) {
    typeLine(keysOf(c.typed));
    EXPECT_DOUBLE_EQ(s.inputNumberItem(), c.value) << '"' << c.typed << '"';
  }
  typeLine(keysOf("1e99999"));
  // Too large an exponent gives infinity and no execution error; too small a one, as in the table,
  // gives 0.
  EXPECT_TRUE(std::isinf(s.inputNumberItem()));
}

TEST_F(Console, InputItemsAdvanceOverBlanksAndOneComma) {
  // After an item, the blanks and one comma are skipped. The third item starts right at the second
  // of the two commas, so it is empty and reads as 0, and the fourth is 5.
  typeLine(keysOf("3 , 4,,5"));
  EXPECT_EQ(s.inputNumberItem(), 3);
  EXPECT_EQ(s.inputNumberItem(), 4);
  EXPECT_EQ(s.inputNumberItem(), 0);
  EXPECT_EQ(s.inputNumberItem(), 5);
}

TEST_F(Console, InputTextItem) {
  struct Case {
    std::string typed;
    // Leading blanks are dropped and trailing ones kept, so "Y " stays "Y ". Quotes protect blanks
    // and commas inside them, and a missing closing quote lets the item run to the end of the
    // line.
    std::vector<std::string> items;
  } cases[] = {
      {" Y", {"Y"}},        {"Y ", {"Y "}}, {"Y,N", {"Y", "N"}},    {"\"a, b\" , c", {"a, b", "c"}},
      {"\"open", {"open"}}, {"", {""}},     {"  \" x \"", {" x "}},
  };
  for (const Case& c : cases) {
    typeLine(keysOf(c.typed));
    for (const std::string& item : c.items) EXPECT_EQ(s.inputTextItem(), item) << c.typed;
  }
}

TEST_F(Console, TypedNumbersStoredIntoIntegers) {
  struct Case {
    std::string typed;
    // Halves go to the even neighbour: 4.5 becomes 4 but 5.5 becomes 6, and 50.5 becomes 50 but
    // 51.5 becomes 52.
    int value;
  } cases[] = {{"4.5", 4}, {"5.5", 6}, {"50.5", 50}, {"51.5", 52}, {"-32768", -32768}};
  for (const Case& c : cases) {
    typeLine(keysOf(c.typed));
    EXPECT_EQ(s.toInteger(s.inputNumberItem()), c.value) << c.typed;
  }
  typeLine(keysOf("32768"));
  // One more than the largest 16-bit integer. The number is read without trouble, and it is the
  // conversion that raises error 6.
  ProgramEnded ended = failure([&] { s.toInteger(s.inputNumberItem()); });
  EXPECT_EQ(ended.error, 6);
  EXPECT_EQ(pc::exitStatus(ended), 1);
}

TEST_F(Console, InputLineWithoutKeysLeftStopsTheRun) {
  host.typeOverTime(keysOf("ab"));
  // No Enter was queued, so inputLine runs out of keys. That ends the run with pc::Stop, which is
  // not a ProgramEnded: the program has neither finished nor failed.
  EXPECT_THROW(s.inputLine(), pc::Stop);
}

// ---- end and execution errors ----

TEST_F(Console, ErrorReportIsWrittenOnTheNextLineInLightGrey) {
  // Colours other than the default, so that the check for 0x07 shows the report does not take over
  // the colours in use.
  s.setColors(14, 1);
  s.moveCursor(5, 30);
  s.printText("before");
  auto where = svc::Where::current();
  ProgramEnded ended = failure([&] { s.raiseExecutionError(6, where); });
  std::string report = "Error 6 at pgm-ctr: " + std::to_string(where.line());
  EXPECT_EQ(pc::exitStatus(ended), 1);
  EXPECT_EQ(ended.error, 6);
  EXPECT_EQ(ended.report, report);
  EXPECT_EQ(row(5).substr(29, 6), "before");
  EXPECT_EQ(row(6).substr(0, report.size() + 1), report + " ");
  EXPECT_EQ(attr(6, 1), 0x07);
  // The cursor stands right behind the report: no line end follows it.
  EXPECT_EQ(cursor(), std::make_pair(6, static_cast<int>(report.size()) + 1));
}

TEST_F(Console, ErrorCodesFrom256OnHaveNoPosition) {
  // No position is given here, and the report carries none, unlike the ones for errors 5 and 6.
  ProgramEnded ended = failure([&] { s.raiseExecutionError(300); });
  EXPECT_EQ(ended.report, "Error 300");
}

TEST_F(Console, EndProgramEndsWithStatus0AndLeavesTheTextScreen) {
  s.printText("kept");
  ProgramEnded ended = failure([&] { s.endProgram(); });
  EXPECT_EQ(pc::exitStatus(ended), 0);
  // An ordinary end carries no error number at all and an empty report, which is how a caller can
  // tell it from an execution error.
  EXPECT_FALSE(ended.error.has_value());
  EXPECT_EQ(ended.report, "");
  EXPECT_EQ(row(1).substr(0, 4), "kept");
}

// ---- the same grid rules on the graphics screens ----

TEST_F(Console, GraphicsGridsUseTheirOwnSizeForCursorAndWrap) {
  struct Case {
    int mode, columns, rows;
  } cases[] = {{7, 40, 25}, {12, 80, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    testing_support::TestHost paced;
    Services g(paced);
    g.startProgram();
    g.setScreenMode(c.mode);
    // The last cell of the mode must be accepted; if it were refused, the exception would end the
    // test here.
    g.moveCursor(c.rows, c.columns);
    g.setColors(200, 100);  // no range errors on a graphics screen
    // The last row of the scrolling window in either mode, 24 or 29. Filling it leaves the wrap
    // pending, shown by column 0, just as on the text screen.
    g.moveCursor(c.rows - 1, 1);
    g.printText(std::string(c.columns, 'x'));
    EXPECT_EQ(g.screen().cursorRow, c.rows - 1);
    EXPECT_EQ(g.screen().cursorColumn, 0);
    g.moveCursor(3, c.columns);
    g.printText("ab");  // fit rule with the mode's row length
    EXPECT_EQ(g.screen().cursorRow, 4);
    EXPECT_EQ(g.screen().cursorColumn, 3);
    // Index of row 4, column 1: 120 in mode 7 and 240 in mode 12.
    EXPECT_EQ(g.screen().chars[3 * c.columns], 'a');
    for (auto bad : {std::pair{c.rows + 1, 1}, std::pair{1, c.columns + 1}}) {
      try {
        g.moveCursor(bad.first, bad.second);
        ADD_FAILURE() << "accepted " << bad.first << "," << bad.second;
      } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.error, 5);
      }
      // The error has ended the program and returned the screen to text mode. The mode is set
      // again because the next position must be judged by this grid: column 41 is out of range in
      // mode 7 but valid on 80 columns.
      g.setScreenMode(c.mode);
    }
  }
}

TEST_F(Console, EndsInAGraphicsModeReturnToTheStartUpTextScreen) {
  for (bool error : {false, true}) {
    SCOPED_TRACE(error ? "execution error" : "end");
    testing_support::TestHost paced;
    Services g(paced);
    g.startProgram();
    g.setScreenMode(12);
    g.setColors(14, 3);
    // Changes the palette as well, so that the comparison further down shows it is put back and
    // not merely left alone.
    g.setPaletteEntry(1, 40);
    g.printText("gone");
    ProgramEnded ended;
    try {
      // This throws, so endProgram is reached only in the case without an error.
      if (error) g.raiseExecutionError(11);
      g.endProgram();
    } catch (const ProgramEnded& e) {
      ended = e;
    }
    const pc::Screen& sc = g.screen();
    EXPECT_EQ(sc.mode, 0);
    EXPECT_EQ(sc.columns, 80);
    EXPECT_EQ(sc.rows, 25);
    // The fixture's own Services has not changed its palette in this test, so it serves as the
    // start-up state to compare with.
    EXPECT_EQ(sc.palette, s.screen().palette);
    EXPECT_EQ(sc.dac, s.screen().dac);
    EXPECT_EQ(pc::exitStatus(ended), error ? 1 : 0);
    // Two rows of 80 cells: the first stays blank in both cases, and the second holds the report
    // after an error.
    std::string firstRows(sc.chars.begin(), sc.chars.begin() + 160);
    if (error) {
      // The cleared screen, one line end, then the report in light grey.
      EXPECT_EQ(firstRows.substr(0, 80), std::string(80, ' '));
      EXPECT_EQ(firstRows.substr(80, ended.report.size()), ended.report);
      EXPECT_EQ(sc.attrs[80], 0x07);
    } else {
      EXPECT_EQ(firstRows, std::string(160, ' '));
    }
  }
}

TEST(ConsoleLaunch, StartsOnABlankTextScreenWithTheStandardPalette) {
  testing_support::TestHost host;
  // startProgram is not called here, so the checks are about the state right after construction.
  Services s(host);
  const pc::Screen& sc = s.screen();
  EXPECT_EQ(sc.mode, 0);
  EXPECT_EQ(sc.columns * sc.rows, 2000);
  EXPECT_EQ(sc.chars, std::vector<std::uint8_t>(2000, ' '));
  EXPECT_EQ(sc.attrs, std::vector<std::uint8_t>(2000, 7));
  EXPECT_EQ(sc.cursorRow, 1);
  EXPECT_EQ(sc.cursorColumn, 1);
  EXPECT_FALSE(sc.cursorShown);
  const std::array<std::uint8_t, 17> palette = {0,  1,  2,  3,  4,  5,  20, 7, 56,
                                                57, 58, 59, 60, 61, 62, 63, 0};
  EXPECT_EQ(sc.palette, palette);
  // The palette registers reach the 16 standard colours through the DAC.
  const int standard[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                               {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                               {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                               {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) {
    // A colour number leads to a palette register and that to a DAC entry: colour 6 goes through
    // register value 20 to (42, 21, 0), and colour 8 through 56 to (21, 21, 21).
    const auto& rgb = sc.dac[sc.palette[i]];
    EXPECT_EQ(rgb[0], standard[i][0]) << i;
    EXPECT_EQ(rgb[1], standard[i][1]) << i;
    EXPECT_EQ(rgb[2], standard[i][2]) << i;
  }
  // The register values listed above go no higher than 63, so none of them leads to these black
  // entries.
  for (int n = 64; n < 256; ++n) EXPECT_EQ(sc.dac[n], (std::array<std::uint8_t, 3>{0, 0, 0}));
}

}  // namespace
