// The terminal host's pieces: key sequences to PC keys, colour choice, the majority downscale,
// and the cell painter's output and where it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "platform/terminal/capabilities.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/layout.h"
#include "platform/terminal/painter.h"

namespace {

using platform::terminal::KeyDecoder;
using platform::terminal::TerminalInput;

struct Key {
  int character, scan;
  bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Key& k) {
  return out << "{" << k.character << ", 0x" << std::hex << k.scan << std::dec << "}";
}

// Bytes read at a moment (seconds).
struct Timed {
  double at;
  std::string bytes;
};

// Everything the decoder makes of `chunks`, read at their moments as the host reads them: what
// times out before a chunk comes is taken at its deadline first; at the end, what is held once
// the Esc timeout has passed.
std::vector<Key> decodeAt(const std::vector<Timed>& chunks, const char* term = "xterm") {
  KeyDecoder decoder(term);
  std::vector<Key> keys;
  auto drain = [&](double now) {
    while (auto input = decoder.next(now)) {
      if (input->kind == TerminalInput::Key)
        keys.push_back({input->key.character, input->key.scan});
    }
  };
  double now = 0;
  for (const Timed& chunk : chunks) {
    if (auto deadline = decoder.deadline(); deadline && *deadline <= chunk.at) drain(*deadline);
    now = chunk.at;
    decoder.push(chunk.bytes, now);
    drain(now);
  }
  drain(now + KeyDecoder::kEscapeTimeout + 1);
  return keys;
}

// The same for chunks pushed one after another at the same moment.
std::vector<Key> decode(const std::vector<std::string>& chunks, const char* term = "xterm") {
  std::vector<Timed> timed;
  for (const std::string& chunk : chunks) timed.push_back({0, chunk});
  return decodeAt(timed, term);
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(KeyDecoder, SequencesBecomeThePcKeysTheyName) {
  namespace scan = pc::scan;
  const std::vector<Case> cases = {
      {"letters and digits", "aZ5", {{'a', 0x1E}, {'Z', 0x2C}, {'5', 0x06}}},
      {"space and punctuation", " ?", {{' ', scan::Space}, {'?', 0x35}}},
      {"Enter as CR", "\r", {{13, scan::Enter}}},
      {"Enter as LF", "\n", {{13, scan::Enter}}},
      {"Backspace as 127", "\x7f", {{8, scan::Backspace}}},
      {"Backspace as 8", "\x08", {{8, scan::Backspace}}},
      {"Tab", "\t", {{9, scan::Tab}}},
      {"Shift+Tab", "\x1b[Z", {{0, scan::Tab}}},
      {"Ctrl+C", "\x03", {{3, 0x2E}}},
      {"Ctrl+A", "\x01", {{1, 0x1E}}},
      {"Ctrl+Z is a key when it reaches the program", "\x1a", {{26, 0x2C}}},
      {"xterm arrows",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {{0, scan::Up}, {0, scan::Down}, {0, scan::Right}, {0, scan::Left}}},
      {"application-mode arrows", "\x1bOA\x1bOD", {{0, scan::Up}, {0, scan::Left}}},
      {"xterm Home and End", "\x1b[H\x1b[F", {{0, scan::Home}, {0, scan::End}}},
      {"VT220 Home and End", "\x1b[1~\x1b[4~", {{0, scan::Home}, {0, scan::End}}},
      {"Ins, Del, PgUp, PgDn",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {{0, scan::Ins}, {0, scan::Del}, {0, scan::PgUp}, {0, scan::PgDn}}},
      {"F1..F4 in the SS3 form",
       "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {{0, 0x3B}, {0, 0x3C}, {0, 0x3D}, {0, 0x3E}}},
      {"F1..F4 in the VT220 form",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
       {{0, 0x3B}, {0, 0x3C}, {0, 0x3D}, {0, 0x3E}}},
      {"F5..F12",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {{0, 0x3F},
        {0, 0x40},
        {0, 0x41},
        {0, 0x42},
        {0, 0x43},
        {0, 0x44},
        {0, scan::F11},
        {0, scan::F12}}},
      {"Shift+F1 and Ctrl+Up (xterm modifiers)", "\x1b[1;2P\x1b[1;5A", {{0, 0x54}, {0, 0x8D}}},
      {"Alt+X", "\x1bx", {{0, 0x2D}}},
      {"Alt+1", "\x1b\x31", {{0, scan::AltDigit1}}},
      {"Alt+Shift+1 and Alt+;", "\x1b!\x1b;", {{0, scan::AltDigit1}, {0, 0x27}}},
      {"Ctrl+^, Ctrl+_ and Ctrl+Space",
       std::string("\x1e\x1f\x00", 3),
       {{30, 0x07}, {31, 0x0C}, {' ', scan::Space}}},
      {"UTF-8 to code page 437", "\xc3\xa9\xe2\x96\x88", {{0x82, 0}, {0xDB, 0}}},
      {"a character code page 437 lacks is dropped",
       "\xe2\x82\xac"
       "a",
       {{'a', 0x1E}}},
      {"lone Esc", "\x1b", {{27, scan::Esc}}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode({c.bytes}), c.keys) << c.name;
}

TEST(KeyDecoder, ASequenceSplitOverTwoReadsIsOneKey) {
  namespace scan = pc::scan;
  const std::vector<std::pair<std::vector<std::string>, std::vector<Key>>> cases = {
      {{"\x1b", "[A"}, {{0, scan::Up}}},
      {{"\x1b[", "A"}, {{0, scan::Up}}},
      {{"\x1b[1", "5~"}, {{0, 0x3F}}},
      {{"\x1bO", "P"}, {{0, 0x3B}}},
      {{"\xc3", "\xa9"}, {{0x82, 0}}},
      {{"x\x1b[", "Bz"}, {{'x', 0x2D}, {0, scan::Down}, {'z', 0x2C}}},
  };
  for (const auto& [chunks, keys] : cases) EXPECT_EQ(decode(chunks), keys) << chunks[0];
}

TEST(KeyDecoder, EscAloneWaitsForTheTimeoutOnly) {
  KeyDecoder decoder("xterm");
  decoder.push("\x1b", 10.0);
  EXPECT_FALSE(decoder.next(10.0)) << "the rest of a sequence may still come";
  ASSERT_TRUE(decoder.deadline());
  EXPECT_DOUBLE_EQ(*decoder.deadline(), 10.0 + KeyDecoder::kEscapeTimeout);
  auto input = decoder.next(10.0 + KeyDecoder::kEscapeTimeout);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->key.character, 27);
  EXPECT_EQ(input->key.scan, pc::scan::Esc);
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoder, DeviceAttributesAnswerIsNoKey) {
  KeyDecoder decoder("xterm");
  decoder.push("\x1b[?62;4;22cq", 0);
  auto answer = decoder.next(0);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, TerminalInput::DeviceAttributes);
  EXPECT_EQ(answer->attributes, (std::vector<long>{62, 4, 22}));
  auto key = decoder.next(0);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->kind, TerminalInput::Key);
  EXPECT_EQ(key->key.character, 'q');
}

// Answers with more numbers than libtermkey keeps: the first 17 arrive, nothing is overrun
// (the stack array once held 16), and the key after the answer still comes through.
TEST(KeyDecoder, LongDeviceAttributesAnswersAreCutAt17Numbers) {
  for (int numbers : {16, 17, 18, 40, 200}) {
    SCOPED_TRACE(numbers);
    std::string answer = "\x1b[?";
    for (int i = 0; i < numbers; ++i) answer += i ? ";4" : "4";
    KeyDecoder decoder("xterm");
    decoder.push(answer + "cq", 0);
    auto input = decoder.next(0);
    ASSERT_TRUE(input);
    if (numbers < 60) {
      ASSERT_EQ(input->kind, TerminalInput::DeviceAttributes);
      EXPECT_EQ(input->attributes, std::vector<long>(std::min(numbers, 17), 4));
      input = decoder.next(0);
    }
    // Longer ones are no answer a terminal gives: dropped whole.
    ASSERT_TRUE(input);
    EXPECT_EQ(input->key.character, 'q');
  }
  // Empty numbers only.
  KeyDecoder decoder("xterm");
  decoder.push("\x1b[?" + std::string(40, ';') + "c", 0);
  auto input = decoder.next(0);
  ASSERT_TRUE(input);
  EXPECT_LE(input->attributes.size(), 17u);
}

// CSI sequences with markers or intermediate bytes before a key's final byte, which libtermkey
// looks up far outside its table, are dropped whole, split or not; keys around them stay.
TEST(KeyDecoder, SequencesLibtermkeyMisreadsAreDropped) {
  const std::vector<Key> around = {{'x', 0x2D}, {'z', 0x2C}};
  const std::vector<std::string> bad = {"\x1b[&;5A",
                                        "\x1b[ A",
                                        "\x1b[?5A",
                                        "\x1b[>1;2Z",
                                        "\x9b&A",
                                        std::string("\x1b[&\x01") + "A",

                                        "\x1b[" + std::string(300, '?') + "A"};
  for (const std::string& sequence : bad) {
    SCOPED_TRACE(testing::PrintToString(sequence));
    EXPECT_EQ(decode({"x" + sequence + "z"}), around);
    EXPECT_EQ(decode({"x" + sequence.substr(0, 3), sequence.substr(3) + "z"}), around);
  }
  // A UTF-8 character whose last byte is 0x9B (U+255B) is no sequence.
  EXPECT_EQ(decode({"\xe2\x95\x9b&A"}), (std::vector<Key>{{0xBE, 0}, {'&', 0x08}, {'A', 0x1E}}));
}

// Bytes any player can type that once crashed the game or made a key of memory past
// libtermkey's table: libtermkey read forms it misreads because the bytes in front of it were
// split differently from the way it splits them. None of it is a key, and the keys around it
// stay, in one read or split anywhere.
TEST(KeyDecoder, BytesThatOnceBrokeTheReadingAreDropped) {
  const std::vector<Key> around = {{'x', 0x2D}, {'z', 0x2C}};
  struct Hostile {
    const char* name;
    std::vector<Timed> chunks;
  };
  const std::vector<Hostile> cases = {
      {"a DCS string ended by the 8-bit ST inside a UTF-8 form", {{0, "x\x90\xe0\x9c\x9b&Az"}}},
      {"an old mouse report's raw bytes before an 8-bit CSI", {{0, "x\x1b[M  \xe0\x9b&Az"}}},
      {"a UTF-8 lead byte alone, a pause, then an 8-bit CSI", {{0, "x\xe0"}, {0.2, "\x9b&Az"}}},
      {"a UTF-8 lead byte alone, a pause, then a marker in an 8-bit CSI",
       {{0, "x\xe0"}, {0.2, "\x9b?5Az"}}},
      {"a UTF-8 lead byte alone, then an 8-bit CSI", {{0, "x\xe0\x9b&Az"}}},
      {"a marker before a key's final byte", {{0, "x\x9b?5Az"}}},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeAt(c.chunks), around);
    if (c.chunks.size() > 1) continue;
    const std::string& bytes = c.chunks[0].bytes;
    for (std::size_t i = 1; i < bytes.size(); ++i)
      EXPECT_EQ(decode({bytes.substr(0, i), bytes.substr(i)}), around) << "split at " << i;
  }
}

// The forms around keys that are no keys: terminal strings, mouse reports, broken UTF-8, all
// dropped whole, and C1 bytes one by one; the Alt prefix and a lone Esc, Esc twice, and the Linux
// console's function keys.
TEST(KeyDecoder, WholeFormsOnlyReachTheKeys) {
  namespace scan = pc::scan;
  const Key x{'x', 0x2D}, z{'z', 0x2C}, esc{27, scan::Esc};
  const std::vector<std::pair<std::vector<Timed>, std::vector<Key>>> cases = {
      {{{0, "x\x1b]0;title\x07z"}}, {x, z}},
      {{{0, "x\x1b]11;rgb:0/0/0\x1b\\z"}}, {x, z}},
      {{{0, "x\x1bPq#0;2;0;0;0\x1b\\z"}}, {x, z}},
      {{{0,
         "x\x9d"
         "0;t\x9cz"}},
       {x, {'0', 0x0B}, {';', 0x27}, {'t', 0x14}, z}},
      {{{0, "x\x1b_apc\x1b\\z"}}, {x, z}},
      {{{0, "x\x1b[<0;12;5Mz"}}, {x, z}},
      {{{0, "x\x1b[M\x1b[Az"}}, {x, z}},
      {{{0, "x\x85\x8f\xa0\xff\xc0\xafz"}}, {x, z}},
      {{{0, "x\xe0\x80\x80\xed\xa0\x80\xf4\x90\x80\x80z"}}, {x, z}},
      {{{0, "x\xc3z"}}, {x, z}},
      {{{0, "x\x1b[1;2;3;4;5Az"}}, {x, z}},
      {{{0, "x\x1b[99999999uz"}}, {x, z}},
      {{{0, "x\x1b[1"}, {0.5, "Az"}}, {x, {'A', 0x1E}, z}},
      {{{0, "x\x1bP"}, {0.5, "z"}}, {x, z}},
      {{{0, "\x1b\x1b[A"}}, {{0, 0x98}}},
      {{{0, "\x1b\x1b"}}, {esc, esc}},
      {{{0, "\x1b\x1bx"}}, {esc, {0, 0x2D}}},
      {{{0,
         "\x1b\x9b"
         "A"}},
       {{0, 0x98}}},
      {{{0, "\x1b["}}, {{0, 0x1A}}},
      {{{0, "\x1bO"}, {0.5, "x"}}, {{0, 0x18}, x}},
      {{{0, "\x1b\xc3\xa9"}}, {}},
  };
  for (const auto& [chunks, keys] : cases)
    EXPECT_EQ(decodeAt(chunks), keys) << testing::PrintToString(chunks[0].bytes);
  EXPECT_EQ(decode({"\x1b[[A\x1b[[E"}, "linux"), (std::vector<Key>{{0, 0x3B}, {0, 0x3F}}));
}

TEST(KeyDecoder, StatusAnswerIsNoKey) {
  KeyDecoder decoder("xterm");
  decoder.push(
      "\x1b[0nq\x9b"
      "3n",
      0);
  std::vector<TerminalInput> inputs;
  while (auto input = decoder.next(0)) inputs.push_back(*input);
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].kind, TerminalInput::Status);
  EXPECT_EQ(inputs[0].attributes, std::vector<long>{0});
  EXPECT_EQ(inputs[1].key.character, 'q');
  EXPECT_EQ(inputs[2].kind, TerminalInput::Status);
  EXPECT_EQ(inputs[2].attributes, std::vector<long>{3});
}

TEST(KeyDecoder, SixelIsAnnouncedBy4AfterTheTerminalClass) {
  using platform::terminal::announcesSixel;
  EXPECT_TRUE(announcesSixel({62, 4, 22}));
  EXPECT_FALSE(announcesSixel({4}));
  EXPECT_FALSE(announcesSixel({62, 22}));
  EXPECT_FALSE(announcesSixel({}));
}

// A paste far longer than libtermkey's own buffer loses nothing, whole or split at any point.
TEST(KeyDecoder, ALongPasteArrivesWhole) {
  std::string paste;
  for (int i = 0; i < 5000; ++i) paste += static_cast<char>('a' + i % 26);
  paste += "\x1b[A";
  std::vector<Key> want;
  for (char c : paste.substr(0, 5000))
    want.push_back({c, pc::kAsciiScanCodes[static_cast<unsigned char>(c)]});
  want.push_back({0, pc::scan::Up});
  EXPECT_EQ(decode({paste}), want);
  EXPECT_EQ(decode({paste.substr(0, 4097), paste.substr(4097)}), want);
}

TEST(KeyDecoder, UnknownTerminalTypeStillDecodesTheCommonForms) {
  EXPECT_EQ(decode({"\x1b[A\x1b[3~"}, "no-such-terminal"),
            (std::vector<Key>{{0, pc::scan::Up}, {0, pc::scan::Del}}));
}

using platform::terminal::Cell;
using platform::terminal::ColourMode;
using platform::terminal::Frame;
using platform::terminal::Painter;
using platform::terminal::Rgb;

TEST(ColourMode, ComesFromColortermThenTerminfoThenTerm) {
  struct Env {
    const char *colorterm, *term;
    int colours;
    ColourMode mode;
  };
  const Env cases[] = {
      {"truecolor", "xterm", 8, ColourMode::TrueColour},
      {"24bit", "screen", -1, ColourMode::TrueColour},
      {"yes", "xterm", 8, ColourMode::Colours16},
      {nullptr, "xterm", 256, ColourMode::Colours256},
      {nullptr, "xterm-256color", -1, ColourMode::Colours256},
      {nullptr, "vt100", -1, ColourMode::Colours16},
      {nullptr, nullptr, -1, ColourMode::Colours16},
  };
  for (const Env& e : cases) {
    EXPECT_EQ(platform::terminal::detectColourMode(e.colorterm, e.term, e.colours), e.mode)
        << (e.colorterm ? e.colorterm : "-") << " " << (e.term ? e.term : "-");
  }
}

// One table of terminal families: what each shows, terminfo's word where it has an entry.
TEST(Capabilities, EachFamilyGetsWhatItHas) {
  using platform::terminal::CellShape;
  using platform::terminal::Terminfo;
  Terminfo none;
  Terminfo xterm;
  xterm.found = xterm.cursorAddress = true;
  xterm.colours = 256;
  xterm.enterAlternate = "\x1b[?1049h";
  xterm.leaveAlternate = "\x1b[?1049l";
  Terminfo linux = xterm;
  linux.colours = 8;
  linux.enterAlternate = linux.leaveAlternate = "";
  Terminfo vt100 = linux;
  vt100.colours = -1;
  Terminfo dumb;
  dumb.found = true;
  struct FamilyCase {
    const char *term, *colorterm, *program;
    const Terminfo& info;
    bool addressing, alternate;
    ColourMode colours;
    bool asksSixel;
    CellShape cells;
  };
  const FamilyCase cases[] = {
      {"xterm-256color", nullptr, nullptr, xterm, true, true, ColourMode::Colours256, true,
       CellShape::HalfBlocks},
      {"xterm-256color", "truecolor", nullptr, xterm, true, true, ColourMode::TrueColour, true,
       CellShape::HalfBlocks},
      {"dumb", nullptr, nullptr, dumb, false, false, ColourMode::Monochrome, false,
       CellShape::HalfBlocks},
      {nullptr, nullptr, nullptr, none, false, false, ColourMode::Monochrome, false,
       CellShape::HalfBlocks},
      {"emacs", nullptr, nullptr, dumb, false, false, ColourMode::Monochrome, false,
       CellShape::HalfBlocks},  // terminfo without cursor addressing
      {"linux", "truecolor", nullptr, linux, true, false, ColourMode::Colours16DarkBackgrounds,
       false, CellShape::HalfBlocks},
      {"vt100", "truecolor", nullptr, vt100, true, false, ColourMode::Monochrome, true,
       CellShape::HalfBlocks},
      {"vt100", nullptr, nullptr, none, true, false, ColourMode::Monochrome, true,
       CellShape::HalfBlocks},
      {"xterm-kitty", nullptr, nullptr, none, true, true, ColourMode::Colours16, true,
       CellShape::Sextants},  // no terminfo entry on this machine: xterm's sequences
      {"xterm-256color", nullptr, "WezTerm", xterm, true, true, ColourMode::Colours256, true,
       CellShape::Sextants},
  };
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    const auto caps = platform::terminal::capabilitiesFor(c.term, c.colorterm, c.program, c.info);
    EXPECT_EQ(caps.addressing, c.addressing);
    EXPECT_EQ(!caps.enterAlternate.empty(), c.alternate);
    EXPECT_EQ(caps.colours, c.colours);
    EXPECT_EQ(caps.asksSixel, c.asksSixel);
    EXPECT_EQ(caps.cells, c.cells);
  }
}

// The Linux console's bright backgrounds go to the foreground as blocks; monochrome is reverse
// video where the background is the lighter one.
TEST(Painter, ColoursATerminalLacksAreDrawnWithWhatItHas) {
  struct ColourCase {
    ColourMode mode;
    Cell cell;
    std::string bytes;
  };
  const ColourCase cases[] = {
      {ColourMode::Colours16DarkBackgrounds, Cell{U' ', 0, 0xFFFF55}, "\x1b[93;43m\xe2\x96\x88"},
      {ColourMode::Colours16DarkBackgrounds, Cell{U'\u2580', 0x0000AA, 0xFFFF55},
       "\x1b[93;44m\xe2\x96\x84"},
      {ColourMode::Colours16DarkBackgrounds, Cell{U'A', 0xFFFFFF, 0x5555FF}, "\x1b[97;44mA"},
      {ColourMode::Colours16DarkBackgrounds, Cell{U'A', 0xFFFFFF, 0x0000AA}, "\x1b[97;44mA"},
      {ColourMode::Monochrome, Cell{U'A', 0xAAAAAA, 0}, "\x1b[0mA"},
      {ColourMode::Monochrome, Cell{U'A', 0, 0xAAAAAA}, "\x1b[0;7mA"},
      {ColourMode::Monochrome, Cell{U'\u2580', 0, 0xFFFFFF}, "\x1b[0;7m\xe2\x96\x80"},
      {ColourMode::Monochrome, Cell{U'\u2580', 0xFFFFFF, 0xAAAAAA}, "\x1b[0;7m "},
  };
  for (const ColourCase& c : cases) {
    Painter painter(c.mode);
    Frame f;
    f.reset(1, 1, 0);
    f.at(0, 0) = c.cell;
    std::string out;
    painter.paint(f, out);
    EXPECT_EQ(out, "\x1b[H" + c.bytes + "\x1b[?25l") << static_cast<int>(c.mode);
  }
}

TEST(ColourMode, PcColoursMapOntoTheirAnsiNumbers) {
  // PC blue (1) is ANSI 4, PC brown (6) ANSI yellow 3, PC yellow (14) bright yellow 11.
  EXPECT_EQ(platform::terminal::nearestAnsi16(0x0000AA), 4);
  EXPECT_EQ(platform::terminal::nearestAnsi16(0xAA5500), 3);
  EXPECT_EQ(platform::terminal::nearestAnsi16(0xFFFF55), 11);
  EXPECT_EQ(platform::terminal::nearestAnsi16(0x555555), 8);
  EXPECT_EQ(platform::terminal::nearest256(0x000000), 16);
  EXPECT_EQ(platform::terminal::nearest256(0xFFFFFF), 231);
  EXPECT_EQ(platform::terminal::nearest256(0x808080), 244);
}

// A picture of `rows` given as one letter per pixel: '.' index 0, 'a'.. index 1.., colours
// chosen per index.
pc::Picture picture(const std::vector<std::string>& rows) {
  pc::Picture p;
  p.width = static_cast<int>(rows[0].size());
  p.height = static_cast<int>(rows.size());
  for (const std::string& row : rows) {
    for (char c : row) p.indices.push_back(c == '.' ? 0 : static_cast<std::uint8_t>(c - 'a' + 1));
  }
  for (int i = 0; i < 16; ++i) {
    p.colours[i] = {static_cast<std::uint8_t>(i * 10), 0, 0};
  }
  return p;
}

Rgb colourOf(int index) {
  return static_cast<Rgb>(index * 10) << 16;
}

TEST(DownscaleMajority, EachOutputPixelTakesTheColourCoveringMostOfItsArea) {
  std::vector<Rgb> out;
  // 2x2 blocks: three of four, two against one and one, a thin line, and a tie.
  pc::Picture p = picture({
      "aa.b",
      "a.cb",
      "..ab",
      "..ba",
  });
  platform::terminal::downscaleMajority(p, 2, 2, out);
  EXPECT_EQ(out, (std::vector<Rgb>{colourOf(1), colourOf(2), colourOf(0), colourOf(1)}));

  // Indices that show the same colour count together: a and c (four) beat b (three); apart,
  // b ties with c and the lower index wins.
  p = picture({"abbb", "ccc."});
  platform::terminal::downscaleMajority(p, 1, 1, out);
  EXPECT_EQ(out, std::vector<Rgb>{colourOf(2)});
  p.colours[1] = p.colours[3];
  platform::terminal::downscaleMajority(p, 1, 1, out);
  EXPECT_EQ(out, std::vector<Rgb>{colourOf(3)});

  // Upscaling repeats pixels; odd ratios cover every source pixel once.
  p = picture({"ab", "cd"});
  platform::terminal::downscaleMajority(p, 4, 2, out);
  EXPECT_EQ(out, (std::vector<Rgb>{colourOf(1), colourOf(1), colourOf(2), colourOf(2), colourOf(3),
                                   colourOf(3), colourOf(4), colourOf(4)}));
}

// A 256-colour picture: indices above 15 are colours of their own, not their low four bits.
TEST(DownscaleMajority, TwoHundredFiftySixColoursAreTakenWhole) {
  pc::Picture p;
  p.width = 4;
  p.height = 2;
  p.colourCount = 256;
  p.indices = {200, 200, 8, 8, 200, 72, 8, 24};
  for (int i = 0; i < 256; ++i) p.colours[i] = {static_cast<std::uint8_t>(i), 1, 2};
  std::vector<Rgb> out;
  platform::terminal::downscaleMajority(p, 2, 1, out);
  EXPECT_EQ(out, (std::vector<Rgb>{200u << 16 | 1u << 8 | 2u, 8u << 16 | 1u << 8 | 2u}));
}

TEST(FitBlocks, KeepsFourToThreeAndCentres) {
  struct Size {
    int columns, rows, cellWidth, cellHeight, width, halfRows, left, top;
  };
  const Size cases[] = {
      {80, 25, 0, 0, 66, 50, 7, 0},
      {200, 60, 0, 0, 160, 120, 20, 0},
      {40, 50, 0, 0, 40, 30, 0, 17},
      {80, 25, 10, 20, 66, 50, 7, 0},    // the size assumed, reported
      {80, 25, 9, 20, 74, 50, 3, 0},     // kitty's cells: narrower, so more of them
      {80, 25, 8, 8, 33, 50, 23, 0},     // square cells: half cells twice as wide as tall
      {80, 25, 1, 60000, 80, 0, 0, 12},  // absurd sizes cost nothing
  };
  for (const Size& s : cases) {
    auto area = platform::terminal::fitBlocks(s.columns, s.rows, s.cellWidth, s.cellHeight);
    SCOPED_TRACE(testing::Message() << s.columns << "x" << s.rows << " cells of " << s.cellWidth
                                    << "x" << s.cellHeight);
    EXPECT_EQ(area.width, s.width);
    EXPECT_EQ(area.halfRows, s.halfRows);
    EXPECT_EQ(area.left, s.left);
    EXPECT_EQ(area.top, s.top);
  }
}

// A text screen in fewer terminal rows: the lowest rows without text (and not the cursor's) are
// left out, the others keep their order; the cursor stays on its row's terminal row.
TEST(ComposeText, FewerRowsLeaveOutTheLowestBlankRows) {
  struct RowsCase {
    std::vector<int> textRows;  // 1-based rows holding text
    int cursorRow;              // 0: no cursor
    int terminalRows;
    std::vector<int> shown;  // the screen row (1-based) each terminal row shows; 0 for none
    int cursorTerminalRow;   // 0-based
  };
  const RowsCase cases[] = {
      // A scrolling game: all but the last row hold text.
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
       24,
       24,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
       23},
      // A blank cursor row is kept, the lowest blank rows above it go.
      {{2, 23},
       25,
       22,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 25},
       21},
      // 25 rows of text in 24: merged evenly, the last is lost.
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
       0,
       24,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
       -1},
  };
  for (const RowsCase& c : cases) {
    pc::Screen screen;
    screen.chars.assign(80 * 25, ' ');
    screen.attrs.assign(80 * 25, 7);
    for (int row : c.textRows) screen.chars[static_cast<std::size_t>(row - 1) * 80] = 'A' + row;
    screen.cursorShown = c.cursorRow > 0;
    screen.cursorRow = c.cursorRow > 0 ? c.cursorRow : 1;
    screen.cursorColumn = 5;
    Frame f;
    f.columns = 80;
    f.rows = c.terminalRows;
    platform::terminal::composeText(screen, true, f);
    std::vector<int> shown;
    for (int r = 0; r < f.rows; ++r) {
      const char32_t ch = f.at(r, 0).ch;
      shown.push_back(ch == U' ' ? 0 : static_cast<int>(ch) - 'A');
    }
    // Rows without text show as 0: compare the text rows only.
    std::vector<int> want = c.shown;
    for (int& row : want) {
      if (std::find(c.textRows.begin(), c.textRows.end(), row) == c.textRows.end()) row = 0;
    }
    EXPECT_EQ(shown, want) << c.terminalRows << " rows";
    EXPECT_EQ(f.cursorShown, c.cursorRow > 0);
    if (c.cursorRow > 0) {
      EXPECT_EQ(f.cursorRow, c.cursorTerminalRow);
      EXPECT_EQ(f.cursorColumn, 4);
    }
  }
}

Frame frame(int columns, int rows) {
  Frame f;
  f.reset(columns, rows, 0x0000AA);
  return f;
}

TEST(Painter, WritesOnlyTheCellsThatChanged) {
  Painter painter(ColourMode::TrueColour);
  Frame f = frame(80, 25);
  std::string out;
  painter.paint(f, out);
  EXPECT_GT(out.size(), 80u * 25);

  out.clear();
  painter.paint(f, out);
  EXPECT_EQ(out, "") << "nothing changed";

  f.at(3, 10) = Cell{U'\u2592', 0xFFFF55, 0x0000AA};
  f.at(3, 11) = Cell{U'x', 0xFFFF55, 0x0000AA};
  out.clear();
  painter.paint(f, out);
  EXPECT_EQ(out, "\x1b[4;11H\x1b[38;2;255;255;85m\xe2\x96\x92x");

  // The cursor goes to its cell and shows; taking it away hides it again.
  f.cursorShown = true;
  f.cursorRow = 3;
  f.cursorColumn = 12;
  out.clear();
  painter.paint(f, out);
  EXPECT_EQ(out, "\x1b[?25h");
  f.cursorShown = false;
  out.clear();
  painter.paint(f, out);
  EXPECT_EQ(out, "\x1b[?25l");

  // After invalidate every cell is drawn again.
  painter.invalidate();
  out.clear();
  painter.paint(f, out);
  EXPECT_GT(out.size(), 80u * 25);
}

// `first`, then `count` times `then`.
std::vector<Cell> withBlocks(Cell first, int count, Cell then) {
  std::vector<Cell> cells(static_cast<std::size_t>(count) + 1, then);
  cells[0] = first;
  return cells;
}

// What a painter writes for `cells` at the start of row 0 after it painted a frame of spaces.
std::string paintOverSpaces(ColourMode mode, bool swappable, const std::vector<Cell>& cells) {
  Painter painter(mode);
  Frame f = frame(40, 2);
  std::string out;
  painter.paint(f, out);
  f.swappable = swappable;
  for (std::size_t i = 0; i < cells.size(); ++i) f.at(0, static_cast<int>(i)) = cells[i];
  out.clear();
  painter.paint(f, out);
  return out;
}

// A picture's blocks are drawn in whichever of their equal forms keeps the colours set, and a
// short gap of unchanged cells is drawn again rather than stepped over; text is drawn as it is.
TEST(Painter, PictureBlocksKeepTheColoursSet) {
  constexpr Rgb a = 0xFFFF55, b = 0x0000AA, white = 0xFFFFFF;
  struct BlockCase {
    bool swappable;
    std::vector<Cell> cells;  // row 0 from column 0, after a frame of spaces in b
    std::string want;
  };
  const BlockCase cases[] = {
      // The upper half in a over b, then the same colours the other way: the lower half.
      {true, {{U'\u2580', a, b}, {U'\u2580', b, a}}, "\x1b[H\x1b[38;2;255;255;85m\u2580\u2584"},
      // A cell of the foreground's colour is a full block, one of the background's a space.
      {true,
       {{U'\u2580', a, b}, {U'\u2580', a, a}, {U'\u2580', b, b}},
       "\x1b[H\x1b[38;2;255;255;85m\u2580\u2588 "},
      // Text keeps its characters: the colours change instead, swapped by reverse video.
      {false,
       {{U'\u2580', a, b}, {U'\u2580', b, a}},
       "\x1b[H\x1b[38;2;255;255;85m\u2580\x1b[7m\u2580"},
      // The unchanged space between two changed cells is drawn again, not stepped over.
      {true, {{U'x', a, b}, {U' ', b, b}, {U'y', a, b}}, "\x1b[H\x1b[38;2;255;255;85mx y"},
      // Exact colours of the 256-colour palette take its shorter code.
      {true, {{U'x', white, b}}, "\x1b[H\x1b[38;5;231mx"},
      // A block of one colour is a space in it, where the colour must be set anyway...
      {true, std::vector<Cell>(3, Cell{U'\u2588', a, a}), "\x1b[H\x1b[48;2;255;255;85m   "},
      // ... and after the foreground's colour, when enough of them follow, the colours are
      // swapped once for them to be spaces.
      {true, withBlocks({U'\u2580', a, b}, 30, {U'\u2588', a, a}),
       "\x1b[H\x1b[38;2;255;255;85m\u2580\x1b[7m" + std::string(30, ' ')},
  };
  for (const BlockCase& c : cases)
    EXPECT_EQ(paintOverSpaces(ColourMode::TrueColour, c.swappable, c.cells), c.want);
}

// Reverse video swaps the colours shown for a few bytes: taken where it writes less than the
// colour codes, with the codes of a colour set under it swapped too (the background code sets
// the foreground shown), and never where a bright colour must stay out of the background.
TEST(Painter, ReverseVideoStandsForSwappedColours) {
  constexpr Rgb a = 0xFFFF55, b = 0x0000AA, white = 0xFFFFFF;
  struct ReverseCase {
    const char* name;
    ColourMode mode;
    std::vector<Cell> cells;  // row 0 from column 0, after a frame of spaces in b
    std::string want;
  };
  const ReverseCase cases[] = {
      {"swapped, then one colour more under it",
       ColourMode::TrueColour,
       {{U'x', a, b}, {U'y', b, a}, {U'z', b, white}},
       "\x1b[H\x1b[38;2;255;255;85mx\x1b[7my\x1b[38;5;231mz"},
      {"swapped and a new colour at once",
       ColourMode::TrueColour,
       {{U'x', a, b}, {U'y', b, white}},
       "\x1b[H\x1b[38;2;255;255;85mx\x1b[7;38;5;231my"},
      {"swapped back",
       ColourMode::TrueColour,
       {{U'x', a, b}, {U'y', b, a}, {U'z', a, b}},
       "\x1b[H\x1b[38;2;255;255;85mx\x1b[7my\x1b[27mz"},
      {"16 colours",
       ColourMode::Colours16,
       {{U'x', a, b}, {U'y', b, a}},
       "\x1b[H\x1b[93mx\x1b[7my"},
      {"the Linux console's bright colours stay in the foreground",
       ColourMode::Colours16DarkBackgrounds,
       {{U'x', a, b}, {U'y', b, a}},
       "\x1b[H\x1b[93mx\x1b[34;43my"},
  };
  for (const ReverseCase& c : cases)
    EXPECT_EQ(paintOverSpaces(c.mode, false, c.cells), c.want) << c.name;

  // Colours no longer known (other output came between) and reverse video perhaps still on:
  // it is turned off with the next colours.
  Painter painter(ColourMode::TrueColour);
  Frame f = frame(40, 2);
  std::string out;
  painter.paint(f, out);
  f.at(0, 0) = Cell{U'x', a, b};
  f.at(0, 1) = Cell{U'y', b, a};
  painter.paint(f, out);
  painter.forgetCursorAndColours();
  f.at(0, 2) = Cell{U'z', b, a};
  out.clear();
  painter.paint(f, out);
  EXPECT_EQ(out, "\x1b[;3H\x1b[27;38;2;0;0;170;48;2;255;255;85mz");
}

}  // namespace

namespace {

using platform::terminal::layoutTerminal;
using platform::terminal::placeSixel;

// Whatever size the terminal reports, at most 320x100 cells are drawn, in its middle.
TEST(Layout, DrawsAtMostAFixedAreaInTheMiddle) {
  struct Size {
    int columns, rows, top, left, drawRows, drawColumns;
    bool tooSmall;
  };
  const Size cases[] = {
      {80, 25, 0, 0, 25, 80, false},
      {80, 24, 0, 0, 24, 80, false},
      {80, 23, 0, 0, 23, 80, true},
      {79, 40, 0, 0, 40, 79, true},
      {320, 100, 0, 0, 100, 320, false},
      {4000, 2000, 950, 1840, 100, 320, false},
      {65535, 65535, 32717, 32607, 100, 320, false},
      {0, 0, 0, 0, 25, 80, false},  // no size known: the PC's own
  };
  for (const Size& s : cases) {
    SCOPED_TRACE(testing::Message() << s.columns << "x" << s.rows);
    const auto l = layoutTerminal(s.columns, s.rows, 0, 0);
    EXPECT_EQ(l.top, s.top);
    EXPECT_EQ(l.left, s.left);
    EXPECT_EQ(l.drawRows, s.drawRows);
    EXPECT_EQ(l.drawColumns, s.drawColumns);
    EXPECT_EQ(l.tooSmall, s.tooSmall);
  }
}

// A sixel image is at most twice the picture's size, 4:3, in the middle of the drawn cells.
TEST(Layout, SixelImageIsBoundedAndCentred) {
  struct SixelCase {
    int columns, rows, pixelWidth, pixelHeight, pictureWidth;
    int width, row, column;
  };
  const SixelCase cases[] = {
      {80, 25, 640, 400, 320, 512, 0, 8},                // 8x16 cells, 24 rows free: 512x384
      {320, 100, 3200, 2000, 320, 640, 37, 128},         // capped at 640x480
      {4000, 2000, 65535, 65535, 640, 1280, 984, 1960},  // capped, 16x32 cells
      {80, 25, 0, 0, 320, 320, 0, 0},                    // cells of unknown size: the picture's
      {80, 25, 80, 25, 320, 32, 0, 24},                  // 1x1-pixel cells
  };
  for (const SixelCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.columns << "x" << c.rows << " " << c.pixelWidth << "x" << c.pixelHeight);
    const auto s =
        placeSixel(layoutTerminal(c.columns, c.rows, c.pixelWidth, c.pixelHeight), c.pictureWidth);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.width * 3 / 4);
    EXPECT_EQ(s.row, c.row);
    EXPECT_EQ(s.column, c.column);
  }
}

TEST(Painter, CellsGoWhereTheOriginSays) {
  Painter painter(ColourMode::TrueColour);
  painter.setOrigin(950, 1840);
  Frame f = frame(80, 25);
  std::string out;
  painter.paint(f, out);
  EXPECT_EQ(out.rfind("\x1b[951;1841H", 0), 0u) << "starts at the origin";
  f.at(0, 0) = Cell{U'x', 0xFFFF55, 0x0000AA};
  out.clear();
  painter.paint(f, out);
  EXPECT_EQ(out, "\x1b[951;1841H\x1b[38;2;255;255;85mx");
}

}  // namespace
