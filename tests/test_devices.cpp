// The devices a program reaches beyond the drawing calls: lines and outline boxes, the ports of
// the attribute controller, the DAC's read side, the input status, the timer and speaker and
// the keyboard, the tone of `sound`, and the text and number functions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/clock.h"
#include "services/services.h"
#include "support/program_checks.h"
#include "support/services_test.h"
#include "support/test_host.h"

namespace {

using Point = std::pair<int, int>;
using testing_support::expectError;

class Devices : public testing_support::ServicesTest {
 protected:
  std::set<Point> pixelsOf(int colour) const {
    std::set<Point> out;
    for (int y = 0; y < screen().height; ++y)
      for (int x = 0; x < screen().width; ++x)
        if (at(x, y) == colour) out.insert({x, y});
    return out;
  }
  void attribute(int index, int value) {
    s.readPort(0x3DA);
    s.writePort(0x3C0, index);
    s.writePort(0x3C0, value);
  }
};

// ---- lines and boxes ----

TEST_F(Devices, LinesHaveBothEndsAndTheSamePixelsEitherWayRound) {
  s.setScreenMode(7);
  struct Case {
    int x1, y1, x2, y2;
  };
  for (Case c :
       {Case{10, 10, 20, 13}, Case{5, 40, 9, 80}, Case{50, 50, 40, 45}, Case{100, 20, 120, 20},
        Case{30, 30, 30, 30}, Case{0, 199, 319, 0}, Case{60, 60, 64, 62}}) {
    s.drawLine(0, 0, 319, 199, 0, svc::filledBox);
    s.drawLine(c.x1, c.y1, c.x2, c.y2, 3, svc::plainLine);
    const std::set<Point> forward = pixelsOf(3);
    s.drawLine(0, 0, 319, 199, 0, svc::filledBox);
    s.drawLine(c.x2, c.y2, c.x1, c.y1, 3, svc::plainLine);
    EXPECT_EQ(pixelsOf(3), forward) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_TRUE(forward.count({c.x1, c.y1}) && forward.count({c.x2, c.y2}));
    // One pixel for each step along the longer axis, each within half a pixel of the line.
    const int dx = c.x2 - c.x1, dy = c.y2 - c.y1;
    EXPECT_EQ(static_cast<int>(forward.size()), std::max(std::abs(dx), std::abs(dy)) + 1);
    for (auto [x, y] : forward) {
      if (std::abs(dx) >= std::abs(dy) && dx != 0) {
        EXPECT_LE(std::abs(c.y1 + static_cast<double>(dy) * (x - c.x1) / dx - y), 0.5);
      } else if (dy != 0) {
        EXPECT_LE(std::abs(c.x1 + static_cast<double>(dx) * (y - c.y1) / dy - x), 0.5);
      }
    }
  }
}

TEST_F(Devices, LinesAndBoxesAreClippedAndTakeTheViewportOrigin) {
  s.setScreenMode(7);
  s.setViewport(100, 50, 199, 149, false);
  s.drawLine(-10, 10, 50, 10, 70, svc::plainLine);  // colour 70 AND 15 is 6
  std::set<Point> expected;
  for (int x = 100; x <= 150; ++x) expected.insert({x, 60});
  EXPECT_EQ(pixelsOf(6), expected);
  s.drawLine(90, 90, 200, 200, 9, svc::outlineBox);  // only its top and left edges show
  std::set<Point> edges;
  for (int i = 190; i <= 199; ++i) edges.insert({i, 140}), edges.insert({190, i - 50});
  for (int y = 140; y <= 149; ++y) edges.insert({190, y});
  EXPECT_EQ(pixelsOf(9), edges);
  s.drawLine(-40000, 5, 5, 5, 4, svc::plainLine);  // an end beyond 16 bits draws nothing
  EXPECT_TRUE(pixelsOf(4).empty());
}

TEST_F(Devices, OutlineBoxIsTheFilledBoxesEdge) {
  s.setScreenMode(12);
  s.drawLine(300, 200, 310, 204, 2, svc::outlineBox);
  std::set<Point> edge;
  for (int x = 300; x <= 310; ++x)
    for (int y = 200; y <= 204; ++y)
      if (x == 300 || x == 310 || y == 200 || y == 204) edge.insert({x, y});
  EXPECT_EQ(pixelsOf(2), edge);
  s.drawLine(5, 5, 5, 5, 1, svc::outlineBox);  // a one-pixel box is that pixel
  EXPECT_EQ(pixelsOf(1), (std::set<Point>{{5, 5}}));
}

TEST_F(Devices, LinesNeedAGraphicsScreen) {
  expectError(5, [&] { s.drawLine(0, 0, 1, 1, 1, svc::plainLine); });
}

// ---- attribute controller and DAC ports ----

TEST_F(Devices, BorderSetThroughTheOverscanRegisterAlone) {
  s.setScreenMode(7);
  const auto before = screen().palette;
  attribute(0x11, 4);
  EXPECT_EQ(screen().palette[16], 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(screen().palette[i], before[i]);
  attribute(0x11, 200);  // the border names any DAC register
  EXPECT_EQ(screen().palette[16], 200);
  s.readPort(0x3DA);
  s.writePort(0x3C0, 0x31);
  EXPECT_EQ(s.readPort(0x3C0), 0x31);
  EXPECT_EQ(s.readPort(0x3C1), 200);
}

TEST_F(Devices, AttributeWritesTakeTurnsUntilTheStatusReadResetsThem) {
  s.setScreenMode(12);
  attribute(3, 0x7F);  // a palette register keeps six bits
  EXPECT_EQ(screen().palette[3], 0x3F);
  s.writePort(0x3C0, 5);  // an index after the data write before it
  s.writePort(0x3C0, 9);
  EXPECT_EQ(screen().palette[5], 9);
  s.writePort(0x3C0, 6);  // an index left without its data
  attribute(7, 1);        // the status read makes the 7 an index again
  EXPECT_EQ(screen().palette[7], 1);
  EXPECT_EQ(screen().palette[6], 20);
  // setColors reloads from the layer's record, which the ports did not change.
  s.setColors(std::nullopt, 0);
  EXPECT_EQ(screen().palette[3], 3);
  EXPECT_EQ(screen().palette[16], 0);
}

TEST_F(Devices, DacReadsBackWhatWasWritten) {
  s.setScreenMode(7);
  s.writePort(0x3C8, 40);
  for (int v : {1, 2, 3, 4, 5, 6}) s.writePort(0x3C9, v);
  EXPECT_EQ(s.readPort(0x3C8), 42);
  EXPECT_EQ(s.readPort(0x3C7), 0);
  s.writePort(0x3C7, 40);
  EXPECT_EQ(s.readPort(0x3C7), 3);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(s.readPort(0x3C9));
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Devices, RetraceWaitsEndAndUnmodelledPortsReadFF) {
  // Waiting for the retrace to end, then to begin, as period programs do.
  while (s.readPort(0x3DA) & 8) {
  }
  int reads = 0;
  while (!(s.readPort(0x3DA) & 8)) ++reads;
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(s.readPort(0x3DA) & 8, 0);
  EXPECT_EQ(s.readPort(0x2F8), 0xFF);
  EXPECT_EQ(s.readPort(0x10000 + 0x3C8), s.readPort(0x3C8));  // ports are 16 bits
  s.writePort(0x378, 1);                                      // ignored
  EXPECT_EQ(host.waits, 0);
}

// ---- speaker ----

// A tone through the ports as a period program plays it: channel 2 in mode 3, then the gate.
void portTone(svc::Services& s, int count) {
  s.writePort(0x43, 0xB6);
  s.writePort(0x42, count & 255);
  s.writePort(0x42, count >> 8);
  s.writePort(0x61, s.readPort(0x61) | 3);
}

TEST_F(Devices, TimerAndGateSoundUntilTheGateCloses) {
  portTone(s, 1193);
  ASSERT_EQ(host.tones.size(), 1u);
  EXPECT_NEAR(host.tones[0], 1000.15, 0.01);
  EXPECT_EQ(host.toneSeconds[0], pc::kToneUntilStopped);
  EXPECT_EQ(s.readPort(0x61) & 3, 3);
  // A new count while it sounds changes the pitch; the gate closed stops it.
  s.writePort(0x42, 0x00);
  s.writePort(0x42, 0x10);
  s.writePort(0x61, s.readPort(0x61) & ~3);
  EXPECT_EQ(host.tones.size(), 4u);  // the control word stopped it, the count restarted it
  EXPECT_NEAR(host.tones[2], pc::kTimerHz / 4096.0, 1e-9);
  EXPECT_EQ(host.toneSeconds.back(), 0);
  EXPECT_EQ(host.waits, 0);  // nothing waited
}

TEST_F(Devices, SpeakerStaysQuietWithoutTheSquareWaveOrBothGateBits) {
  s.writePort(0x61, 2);     // speaker on, channel not counting
  s.writePort(0x43, 0xB4);  // mode 2, a rate generator
  s.writePort(0x42, 0);
  s.writePort(0x42, 4);
  s.writePort(0x61, 3);
  EXPECT_TRUE(host.tones.empty());
  s.writePort(0x43, 0x96);  // low byte only; count 0 is 65536
  s.writePort(0x42, 0);
  ASSERT_EQ(host.tones.size(), 1u);
  EXPECT_NEAR(host.tones[0], pc::kTimerHz / 65536.0, 1e-9);
  s.writePort(0x43, 0x80);  // the latch reads back the count, low byte first
  EXPECT_EQ(s.readPort(0x42), 0);
}

TEST_F(Devices, PortToneStopsWhenTheProgramEnds) {
  portTone(s, 2000);
  EXPECT_THROW(s.endProgram(), svc::ProgramEnded);
  EXPECT_EQ(host.toneSeconds.back(), 0);
}

TEST_F(Devices, SoundStartsATimedToneAndReturnsAtOnce) {
  const std::uint32_t start = host.now();
  s.sound(440, 9);
  s.sound(1000, 0.5);
  s.sound(1000, 0);
  EXPECT_EQ(host.now(), start);
  ASSERT_EQ(host.tones.size(), 3u);
  EXPECT_NEAR(host.tones[0], pc::kTimerHz / 2712.0, 1e-9);  // the nearest divisor's pitch
  EXPECT_NEAR(host.toneSeconds[0], 9 * pc::kSecondsPerTick, 1e-12);
  EXPECT_NEAR(host.toneSeconds[1], 0.5 * pc::kSecondsPerTick, 1e-12);
  EXPECT_EQ(host.toneSeconds[2], 0);
  // A tone of sound ends by itself: the end of the program leaves it alone.
  s.sound(500, 4);
  EXPECT_THROW(s.endProgram(), svc::ProgramEnded);
  EXPECT_EQ(host.tones.size(), 4u);
}

TEST_F(Devices, SoundOutOfRangeIsError5) {
  struct Case {
    double frequency, ticks;
  };
  for (Case c :
       {Case{36, 1}, Case{32768, 1}, Case{440, -1}, Case{440, 65536}, Case{std::nan(""), 1}}) {
    testing_support::TestHost h;
    svc::Services t{h};
    t.startProgram();
    expectError(5, [&] { t.sound(c.frequency, c.ticks); });
  }
}

// ---- keyboard ports ----

TEST_F(Devices, KeyboardPortGivesTheLatestScanCodeAndWaitsWhenPolledIdle) {
  EXPECT_EQ(s.readPort(0x64), 0x14);
  host.press(27, 1);
  EXPECT_EQ(s.readPort(0x60), 1);
  EXPECT_EQ(host.keyWaits, 0);
  host.pressIn(3, {'a', 30});
  // Nothing new: each further read waits a tick for a key, until the key comes.
  int reads = 0;
  while (s.readPort(0x60) != 30 && reads < 10) ++reads;
  EXPECT_EQ(host.elapsed(), 3u);
  EXPECT_EQ(host.keyWaits, 3);
  EXPECT_EQ(s.readKey(), "\x1b");  // the keys are still in the type-ahead
}

// ---- the 256-colour screen ----

TEST_F(Devices, ModeThirteenIsTheDacItselfWithItsStartUpColours) {
  s.setScreenMode(13);
  EXPECT_EQ(screen().mode, 13);
  EXPECT_EQ(screen().width, 320);
  EXPECT_EQ(screen().height, 200);
  EXPECT_EQ(screen().columns, 40);
  EXPECT_EQ(screen().rows, 25);
  EXPECT_EQ(screen().cellHeight, 8);
  using Rgb = std::array<std::uint8_t, 3>;
  EXPECT_EQ(screen().dac[6], (Rgb{42, 21, 0}));  // the standard colours first
  EXPECT_EQ(screen().dac[16], (Rgb{0, 0, 0}));   // then a grey ramp
  EXPECT_EQ(screen().dac[31], (Rgb{63, 63, 63}));
  EXPECT_EQ(screen().dac[32], (Rgb{0, 0, 63}));     // the hue wheel from blue
  EXPECT_EQ(screen().dac[40], (Rgb{63, 0, 0}));     // through red
  EXPECT_EQ(screen().dac[104], (Rgb{0, 0, 28}));    // at medium intensity
  EXPECT_EQ(screen().dac[247], (Rgb{11, 12, 16}));  // the last low one
  EXPECT_EQ(screen().dac[248], (Rgb{0, 0, 0}));
  EXPECT_EQ(screen().palette[16], 0);

  // Colours are eight bits here.
  s.setPixel(3, 4, 200);
  EXPECT_EQ(s.pixelColor(3, 4), 200);
  s.drawLine(0, 10, 9, 10, 300, svc::plainLine);
  EXPECT_EQ(at(5, 10), 44);
  s.drawLine(20, 20, 22, 22, 511, svc::filledBox);
  EXPECT_EQ(at(21, 21), 255);
  s.drawCircle(100, 100, 60, 129);  // the 320x200 aspect: 60 across, 50 down
  EXPECT_EQ(at(160, 100), 129);
  EXPECT_EQ(at(100, 50), 129);
  s.fillRegion(100, 100, 77, 129);
  EXPECT_EQ(at(100, 100), 77);
  EXPECT_EQ(at(100, 151), 0);

  // Text in an eight-bit colour, 8x8 cells on a 40x25 grid.
  s.setColors(250);
  s.moveCursor(2, 40);
  s.printText("\xdb");
  EXPECT_EQ(at(319, 15), 250);
  EXPECT_EQ(screen().chars[1 * 40 + 39], 0xDB);
}

TEST_F(Devices, ModeThirteenPaletteEntriesAreDacRegisters) {
  s.setScreenMode(13);
  s.setPaletteEntry(300, 0x3F0010 + 0x0800);  // register 300 AND 255; blue, green, red
  EXPECT_EQ(screen().dac[44], (std::array<std::uint8_t, 3>{16, 8, 63}));
  s.writePort(0x3C8, 7);
  for (int v : {1, 2, 3}) s.writePort(0x3C9, v);
  EXPECT_EQ(screen().dac[7], (std::array<std::uint8_t, 3>{1, 2, 3}));
  attribute(0x11, 90);  // the border, any DAC register
  EXPECT_EQ(screen().palette[16], 90);
}

TEST_F(Devices, ModeThirteenBlocksAreAByteAPixel) {
  s.setScreenMode(13);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) s.setPixel(10 + x, 20 + y, 100 + 10 * y + x);
  svc::Array block(2, 0, 9);
  s.captureBlock(10, 20, 12, 21, block);
  EXPECT_EQ(std::vector<std::uint8_t>(block.storage.begin(), block.storage.begin() + 10),
            (std::vector<std::uint8_t>{24, 0, 2, 0, 100, 101, 102, 110, 111, 112}));
  s.placeBlock(50, 60, block, svc::blockReplace);
  EXPECT_EQ(at(52, 61), 112);
  s.placeBlock(50, 60, block, svc::blockXor);
  EXPECT_EQ(at(52, 61), 0);
  s.placeBlock(50, 60, block, svc::blockInvert);
  EXPECT_EQ(at(50, 60), 155);
  svc::Array small(2, 0, 3);
  expectError(5, [&] { s.captureBlock(10, 20, 12, 21, small); });
}

// ---- text and numbers ----

TEST_F(Devices, TextAndNumberFunctions) {
  EXPECT_EQ(s.numberText(5), " 5 ");
  EXPECT_EQ(s.numberText(-0.25), "-.25 ");
  EXPECT_EQ(s.numberText(1e7), " 1E+07 ");
  EXPECT_EQ(s.charText(65), "A");
  EXPECT_EQ(s.charText(0), std::string(1, '\0'));
  EXPECT_EQ(s.charCode("\xdb"
                       "x"),
            0xDB);
  EXPECT_EQ(s.upperText("abz AZ {\x81\x84}"), "ABZ AZ {\x81\x84}");
  EXPECT_EQ(s.lowerText("ABZ az @[\x9a\x8e]"), "abz az @[\x9a\x8e]");
  struct Case {
    const char* text;
    double value;
  };
  for (Case c :
       {Case{"12abc", 12}, Case{"  -3.5E2", -350}, Case{"abc", 0}, Case{"", 0}, Case{"&HFF", 255},
        Case{"&HFFFF", -1}, Case{".5", 0.5}, Case{"1,2", 1}, Case{"+7D1", 70}}) {
    EXPECT_EQ(s.textValue(c.text), c.value) << c.text;
  }
  expectError(5, [&] { s.charText(256); });
}

TEST_F(Devices, CharCodeOfAnEmptyTextIsError5) {
  expectError(5, [&] { s.charCode(""); });
  testing_support::TestHost h;
  svc::Services t{h};
  t.startProgram();
  expectError(5, [&] { t.charText(-1); });
}

}  // namespace
