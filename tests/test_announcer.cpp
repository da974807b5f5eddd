// The screen read aloud: rows as text without decoration, each line once and in order, the
// typed line as an input, pictures in a word; and hunchlot's whole game as a listener hears it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hunchlot/hunchlot.h"
#include "kit/announcer.h"
#include "services/services.h"
#include "support/test_host.h"

namespace {

using pc::Announcement;
using Kind = pc::Announcement::Kind;

// A text screen whose cells are set by hand; each change raises the version as the services do.
struct Fixture {
  pc::Screen screen;
  pc::Announcer announcer;

  Fixture() {
    screen.chars.assign(80 * 25, ' ');
    screen.attrs.assign(80 * 25, 0x07);
  }
  void put(int row, int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      screen.chars[(row - 1) * 80 + column - 1 + static_cast<int>(i)] =
          static_cast<std::uint8_t>(text[i]);
    }
    ++screen.version;
  }
  // Where the program's cursor stands: after a line end, the next row's start.
  void cursor(int row, int column, bool shown = false) {
    screen.cursorRow = row;
    screen.cursorColumn = column;
    screen.cursorShown = shown;
  }
  void scroll() {
    screen.chars.erase(screen.chars.begin(), screen.chars.begin() + 80);
    screen.chars.insert(screen.chars.end(), 80, ' ');
    ++screen.version;
  }
  std::vector<Announcement> look() {
    std::vector<Announcement> out;
    announcer.look(screen, out);
    return out;
  }
};

std::vector<Announcement> lines(const std::vector<std::string>& texts) {
  std::vector<Announcement> out;
  for (const std::string& t : texts) out.push_back({Kind::Line, t});
  return out;
}

TEST(SpokenRow, LeavesOutDecoration) {
  struct Case {
    std::string cells, spoken;
  };
  const Case cases[] = {
      {"OK.  What is your guess?", "OK. What is your guess?"},
      {"$    $    $    $    $", ""},                          // a row of marks says nothing
      {"$  WELCOME TO THE GAME   $", "WELCOME TO THE GAME"},  // nor the marks at its ends
      {"\xC9\xCD\xCD\xBB HUNCH \xBA", "HUNCH"},               // box drawing reads as blanks
      {"\xDB\xDB\xB0\xB1\xB2", ""},                           // so do blocks and shades
      {"TRIES = 2 ", "TRIES = 2"},
      {"-ON THE WIN SIDE. ", "-ON THE WIN SIDE."},
      {"caf\x82 ?", "caf\u00e9"},  // code page 437 as UTF-8
  };
  for (const Case& c : cases) {
    Fixture f;
    f.put(3, 1, c.cells);
    EXPECT_EQ(c.spoken, pc::spokenRow(f.screen, 2)) << c.cells;
  }
  Fixture f;
  f.put(3, 1, "? ?");
  EXPECT_EQ("? ?", pc::spokenRow(f.screen, 2, true)) << "an input keeps what was typed";
}

TEST(Announcer, EachLineOnceInOrderAndRewrittenLines) {
  Fixture f;
  f.put(1, 1, "Guess higher.");
  f.put(2, 1, "TRIES = 2");
  f.cursor(3, 1);
  EXPECT_EQ(lines({"Guess higher.", "TRIES = 2"}), f.look());
  EXPECT_TRUE(f.look().empty()) << "nothing new";
  f.put(2, 1, "TRIES = 3");
  EXPECT_EQ(lines({"TRIES = 3"}), f.look()) << "a line rewritten in place";
  f.put(2, 1, "         ");
  EXPECT_TRUE(f.look().empty()) << "a line erased says nothing";
}

TEST(Announcer, HoldsTheLineBeingWrittenUntilTheCursorLeavesIt) {
  Fixture f;
  f.put(5, 1, "TRIES =");
  f.cursor(5, 8);
  EXPECT_TRUE(f.look().empty());
  f.put(5, 8, " 1 ");
  f.cursor(6, 1);
  EXPECT_EQ(lines({"TRIES = 1"}), f.look());
  f.put(7, 1, std::string(80, 'x'));
  f.cursor(7, 0);  // a full row: its wrap is pending
  EXPECT_EQ(lines({std::string(80, 'x')}), f.look());
}

TEST(Announcer, FollowsTheScreenAsItScrolls) {
  Fixture f;
  for (int row = 1; row <= 25; ++row) f.put(row, 1, "line " + std::to_string(row));
  f.cursor(25, 0);
  EXPECT_EQ(25U, f.look().size());
  f.scroll();
  f.scroll();
  f.put(24, 1, "Guess lower.");
  f.put(25, 1, "TRIES = 9");
  f.cursor(25, 0);
  EXPECT_EQ(lines({"Guess lower.", "TRIES = 9"}), f.look());
}

TEST(Announcer, TheTypedLineIsAnInput) {
  Fixture f;
  f.put(1, 1, "OK.  What is your guess?");
  f.put(2, 1, "? ");
  f.cursor(2, 3, true);
  EXPECT_EQ(
      (std::vector<Announcement>{{Kind::Line, "OK. What is your guess?"}, {Kind::Input, "?"}}),
      f.look());
  f.put(2, 3, "5");
  f.cursor(2, 4, true);
  EXPECT_EQ((std::vector<Announcement>{{Kind::Input, "? 5"}}), f.look());
  f.put(2, 3, "50");
  f.cursor(2, 5, true);
  EXPECT_EQ((std::vector<Announcement>{{Kind::Input, "? 50"}}), f.look());
  // Enter: the input is over, its line is not read again; the hint is.
  f.put(3, 1, "Guess higher.");
  f.cursor(4, 1);
  EXPECT_EQ(lines({"Guess higher."}), f.look());
  // A key typed and Enter between two looks: the last of the input comes before the hint.
  f.put(5, 1, "? 9");
  f.cursor(5, 4, true);
  f.look();
  f.put(5, 1, "? 97");
  f.put(6, 1, "Guess lower.");
  f.cursor(7, 1);
  EXPECT_EQ((std::vector<Announcement>{{Kind::Input, "? 97"}, {Kind::Line, "Guess lower."}}),
            f.look());
}

TEST(Announcer, GraphicsScreens) {
  Fixture f;
  f.screen.mode = 12;
  f.screen.columns = 80;
  f.screen.rows = 30;
  f.screen.width = 640;
  f.screen.height = 480;
  f.screen.chars.assign(80 * 30, 0);
  f.screen.pixels.assign(640 * 480, 0);
  ++f.screen.version;
  EXPECT_TRUE(f.look().empty()) << "an empty screen";
  f.screen.pixels[1000] = 4;
  ++f.screen.version;
  EXPECT_EQ((std::vector<Announcement>{{Kind::Picture, "picture 640x480"}}), f.look());
  f.screen.pixels[2000] = 5;
  ++f.screen.version;
  EXPECT_TRUE(f.look().empty()) << "once per picture";
  f.screen.pixels.assign(640 * 480, 1);
  ++f.screen.version;
  EXPECT_TRUE(f.look().empty()) << "cleared to one colour";
  f.screen.pixels[3000] = 6;
  ++f.screen.version;
  EXPECT_EQ((std::vector<Announcement>{{Kind::Picture, "picture 640x480"}}), f.look())
      << "drawn again";
  // Cleared, then text written: the text tells what it shows.
  f.screen.pixels.assign(640 * 480, 0);
  f.put(1, 5, "YOUR FINAL SCORES ARE- 2 ");
  f.screen.pixels[7] = 14;
  f.cursor(2, 1);
  EXPECT_EQ(lines({"YOUR FINAL SCORES ARE- 2"}), f.look());
}

// hunchlot from the start to the final screen, looked at whenever it waits: what a listener
// hears of a whole game.
TEST(Announcer, AWholeGameOfHunchlot) {
  testing_support::TestHost host;
  svc::Services s{host};
  pc::Announcer announcer;
  std::vector<Announcement> heard;
  host.onWait = [&](pc::WaitFor, const pc::Screen& screen) { announcer.look(screen, heard); };
  host.onUpdate = [&](const pc::Screen& screen) { announcer.look(screen, heard); };
  // The title's key poll and the frame take a key each; the shower runs to its end,
  // and the run stops on the final screen, waiting for a key that does not come.
  host.typeAsRead("xx50\r97\rN\r");
  try {
    hunchlot::runGame(s);
  } catch (const pc::Stop& stop) {
    EXPECT_EQ(pc::StopReason::Keys, stop.reason);
  }
  std::vector<std::string> said;
  for (const Announcement& a : heard) {
    said.push_back((a.kind == Kind::Input     ? "input: "
                    : a.kind == Kind::Picture ? "picture: "
                                              : "") +
                   a.text);
  }
  auto find = [&](const std::string& text, std::size_t from) {
    for (std::size_t i = from; i < said.size(); ++i)
      if (said[i] == text) return i;
    ADD_FAILURE() << "not heard after " << from << ": " << text;
    return said.size();
  };
  // The game's lines in order.
  std::size_t at = find("TRIES = 1", 0);
  at = find("OK. What is your guess?", at);
  at = find("input: ?", at);
  at = find("input: ? 5", at);
  at = find("input: ? 50", at);
  at = find("Guess higher.", at);
  at = find("TRIES = 2", at);
  at = find("OK. What is your guess?", at);
  at = find("input: ? 97", at);
  at = find("You win! It took 2 guesses.", at);
  at = find("input: PLAY AGAIN Y/N:?", at);
  at = find("input: PLAY AGAIN Y/N:? N", at);
  at = find("picture: picture 640x480", at);
  at = find("YOUR FINAL SCORES ARE- 1", at);
  at = find("YOU HAVE CHOSEN TO CANCEL THE GAME -ON THE WIN SIDE.", at);
  find("PRESS SPACEBAR TO END", at);
  for (const std::string& line : said) {
    EXPECT_EQ(std::string::npos, line.find('$')) << "the frame: " << line;
    EXPECT_EQ(std::string::npos, line.find("  ")) << line;
  }
  // Each hint and count once.
  EXPECT_EQ(1, std::count(said.begin(), said.end(), "Guess higher."));
  EXPECT_EQ(1, std::count(said.begin(), said.end(), "TRIES = 2"));
}

}  // namespace
