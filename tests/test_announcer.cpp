// The screen read aloud: rows as text without decoration, each line once and in order, the
// typed line as an input, pictures in a word; hunchlot's two games and promo's animation as a
// listener hears them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "hunchlot/hunchlot.h"
#include "kit/announcer.h"
#include "promo/promo.h"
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
  void clear() {
    std::fill(screen.chars.begin(), screen.chars.end(), ' ');
    ++screen.clears;
    ++screen.version;
  }
  void scroll() {
    screen.chars.erase(screen.chars.begin(), screen.chars.begin() + 80);
    screen.chars.insert(screen.chars.end(), 80, ' ');
    ++screen.version;
  }
  std::vector<Announcement> look(pc::Moment moment = pc::Moment::Pause) {
    std::vector<Announcement> out;
    announcer.look(screen, out, moment);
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
      {"caf\x82 ?", "caf\u00e9 ?"},  // code page 437 as UTF-8; a mark close by stays
      {"? 50", "? 50"},              // a prompt and the answer typed
      {"$        PCBOARD 15.3/2   $", "PCBOARD 15.3/2"},  // marks set apart do not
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

TEST(ScreenText, KeepsTheLayoutWithoutTheFrame) {
  Fixture f;
  f.screen.rows = 3;
  f.screen.chars.resize(80 * 3);
  f.put(1, 1, "$    $    $    $");
  f.put(2, 1, "$   HUNCHLOT  \xC4\xC4 REL 1.0   $");
  EXPECT_EQ("\n    HUNCHLOT  \u2500\u2500 REL 1.0\n", pc::screenText(f.screen, false));
  f.screen.mode = 7;
  f.screen.width = 320;
  f.screen.height = 200;
  EXPECT_EQ("picture 320x200\n\n    HUNCHLOT  \u2500\u2500 REL 1.0\n",
            pc::screenText(f.screen, true));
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
  f.put(2, 1, "TRIES = 3");
  EXPECT_EQ(lines({"TRIES = 3"}), f.look()) << "and is said again when written again";
  f.put(1, 14, " Guess again.");
  EXPECT_EQ(lines({"Guess again."}), f.look()) << "a line that grew: the words it grew by";
}

TEST(Announcer, LinesWaitForAPauseAndComeInScreenOrder) {
  Fixture f;
  f.put(1, 5, "YOU HAVE CHOSEN TO CANCEL THE GAME");
  f.cursor(2, 1);
  EXPECT_TRUE(f.look(pc::Moment::Drawing).empty()) << "the program is still drawing";
  f.put(1, 40, "-ON THE WIN SIDE.");
  f.put(10, 5, "I WOULD RATHER OWE YOU THAN BEAT YOU OUT OF IT.");
  f.cursor(11, 1);
  EXPECT_TRUE(f.look(pc::Moment::Drawing).empty());
  f.put(3, 1, "MORV");
  f.cursor(4, 1);
  EXPECT_EQ(lines({"YOU HAVE CHOSEN TO CANCEL THE GAME -ON THE WIN SIDE.", "MORV",
                   "I WOULD RATHER OWE YOU THAN BEAT YOU OUT OF IT."}),
            f.look(pc::Moment::Pause));
}

TEST(Announcer, AClearedScreenIsSaidAgain) {
  Fixture f;
  f.put(1, 1, "HUNCHLOT");
  f.put(3, 1, "PLAY AGAIN Y/N:? Y");
  f.cursor(3, 19, true);
  EXPECT_EQ(
      (std::vector<Announcement>{{Kind::Line, "HUNCHLOT"}, {Kind::Input, "PLAY AGAIN Y/N:? Y"}}),
      f.look(pc::Moment::KeyWait));
  // Cleared and written again between two looks, the same title in the same place.
  f.clear();
  f.put(1, 1, "HUNCHLOT");
  f.put(3, 1, "? ");
  f.cursor(3, 3, true);
  EXPECT_EQ((std::vector<Announcement>{{Kind::Line, "HUNCHLOT"}, {Kind::Input, "?"}}),
            f.look(pc::Moment::KeyWait))
      << "a new input, not the last one rewritten";
}

TEST(Announcer, ARowRewrittenInOneCellWithoutLeavingItIsNotReadLetterByLetter) {
  // A ticker: a letter enters at column 39 of the bottom row at each step, the cursor stays
  // in the row.
  Fixture f;
  f.put(24, 5, "MORV ENTERTAINMENT 555-010-4321");
  f.put(1, 12, "MORV KICKS ASS!");
  f.cursor(2, 1);
  EXPECT_EQ(lines({"MORV KICKS ASS!", "MORV ENTERTAINMENT 555-010-4321"}), f.look());
  for (char c : std::string("Morv Entertainment")) {
    f.put(24, 39, std::string(1, c));
    f.cursor(24, 40);
    EXPECT_TRUE(f.look().empty()) << c;
  }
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
  EXPECT_EQ((std::vector<Announcement>{{Kind::Input, "? 5", true}}), f.look());
  f.put(2, 3, "50");
  f.cursor(2, 5, true);
  EXPECT_EQ((std::vector<Announcement>{{Kind::Input, "? 50", true}}), f.look());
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
  EXPECT_EQ((std::vector<Announcement>{{Kind::Input, "? 97", true}, {Kind::Line, "Guess lower."}}),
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
  f.screen.chars.assign(80 * 30, 0);
  ++f.screen.clears;
  f.put(1, 5, "YOUR FINAL SCORES ARE- 2 ");
  f.screen.pixels[4 * 8 + 3] = 14;  // the Y
  f.cursor(2, 1);
  EXPECT_EQ(lines({"YOUR FINAL SCORES ARE- 2"}), f.look());
  EXPECT_FALSE(f.announcer.picture());
  // Then a picture beside the text: said as it is drawn, before the lines it waits for.
  f.put(3, 1, "MORV");
  f.screen.pixels[640 * 200 + 300] = 3;
  EXPECT_EQ((std::vector<Announcement>{{Kind::Picture, "picture 640x480"}}),
            f.look(pc::Moment::Drawing));
  EXPECT_TRUE(f.announcer.picture());
  f.cursor(4, 1);
  EXPECT_EQ(lines({"MORV"}), f.look());
}

// What a listener hears of a run on the test host: the announcer looks as the live hosts do,
// while the program draws and whenever it waits; each announcement as a line of text.
struct Listener {
  testing_support::TestHost host;
  pc::Announcer announcer;
  std::vector<Announcement> heard;

  Listener() {
    host.onWait = [this](pc::WaitFor what, const pc::Screen& screen) {
      announcer.look(screen, heard,
                     what == pc::WaitFor::Key ? pc::Moment::KeyWait : pc::Moment::Pause);
    };
    host.onUpdate = [this](const pc::Screen& screen) {
      announcer.look(screen, heard, pc::Moment::Drawing);
    };
  }
  void run(void (*program)(svc::Services&)) {
    svc::Services s{host};
    try {
      program(s);
    } catch (const pc::Stop&) {
    }
  }
  std::vector<std::string> said() const {
    std::vector<std::string> out;
    for (const Announcement& a : heard) {
      const std::string kind = a.kind == Kind::Picture ? "picture: "
                               : a.kind != Kind::Input ? ""
                               : a.continues           ? "input: "
                                                       : "new input: ";
      out.push_back(kind + a.text);
    }
    return out;
  }
};

// The lines of a transcript in tests/support, its comments left out.
std::vector<std::string> transcript(const std::string& name) {
  std::ifstream in(std::string(SOURCE_DIR) + "/tests/support/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.starts_with('#')) lines.push_back(line);
  return lines;
}

// hunchlot from the start to the final screen, two games, heard as the transcript says.
TEST(Announcer, TwoGamesOfHunchlot) {
  Listener listener;
  // The title's key poll and the frame take a key each; the shower runs to its end, and the
  // run stops on the final screen, waiting for a key that does not come.
  listener.host.typeAsRead("xx50\r97\rY\r21\rN\r");
  listener.run(hunchlot::runGame);
  const std::vector<std::string> want = transcript("hunchlot_two_games.txt");
  ASSERT_FALSE(want.empty()) << "the transcript was read";
  EXPECT_EQ(want, listener.said());
}

// promo: its picture, banner and advertisement line once, then the ticker's letters never. (The
// banner's row still holds the small "MORV" written for the logo's magnifier and drawn over.)
TEST(Announcer, PromoIsHeardOnceAsItAnimates) {
  Listener listener;
  listener.host.setWaitLimit(30 * 18 * 6);  // about 30 seconds of animation and more
  listener.run(promo::runAdvertisement);
  EXPECT_EQ((std::vector<std::string>{"picture: picture 320x200", "MORV KICKS ASS! MORV",
                                      "MORV ENTERTAINMENT 555-010-4321"}),
            listener.said());
  EXPECT_GT(listener.host.elapsed(), 30 * 18U) << "the animation ran";
}

}  // namespace
