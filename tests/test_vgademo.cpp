// The demonstration of the 256-colour screen: its picture while it waits for the key, its two
// tones, and its pace, which the tones do not hold up.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "pc/clock.h"
#include "services/services.h"
#include "support/test_host.h"
#include "vgademo/vgademo.h"

namespace {

struct DemoRun {
  testing_support::TestHost host;
  svc::Services s{host};
  std::optional<pc::Screen> waiting;  // the screen at the first wait for a key
  std::uint64_t waitingAt = 0;        // and the ticks since the start then

  explicit DemoRun(bool sound) {
    host.onWait = [this](pc::WaitFor what, const pc::Screen& screen) {
      if (what != pc::WaitFor::Key || waiting) return;
      waiting = screen;
      waitingAt = host.elapsed();
    };
    host.pressIn(100, {' ', 57});
    EXPECT_THROW(vgademo::runDemo(s, sound), svc::ProgramEnded);
  }
  int at(int x, int y) const { return waiting->pixels[y * 320 + x]; }
};

TEST(VgaDemo, PictureHasTheColoursTheBorderAndTheShapes) {
  DemoRun run(true);
  ASSERT_TRUE(run.waiting);
  const pc::Screen& screen = *run.waiting;
  EXPECT_EQ(screen.mode, 13);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(run.at(32 + c, 30), c) << c;
  using Rgb = std::array<std::uint8_t, 3>;
  EXPECT_EQ(screen.dac[63], (Rgb{63, 0, 0}));  // the ramps, set through the ports
  EXPECT_EQ(screen.dac[100], (Rgb{0, 36, 0}));
  EXPECT_EQ(screen.dac[255], (Rgb{63, 63, 63}));
  EXPECT_EQ(screen.palette[16], 159);  // the border
  EXPECT_EQ(run.at(20, 56), 255);      // the outline box's corners and edges
  EXPECT_EQ(run.at(299, 175), 255);
  EXPECT_EQ(run.at(160, 56), 255);
  EXPECT_EQ(run.at(160, 120), 0);    // not its inside
  EXPECT_EQ(run.at(70, 125), 63);    // the filled box
  EXPECT_EQ(run.at(120, 100), 127);  // the line, from end to end
  EXPECT_EQ(run.at(280, 160), 127);
  EXPECT_EQ(run.at(200, 130), 127);
  const int lastBall = 26 + 7 * (vgademo::kFrames - 1);
  EXPECT_EQ(run.at(lastBall + 3, 65), 239);
  EXPECT_EQ(run.at(lastBall - 4, 65), 0);  // the ball before it was wiped
}

TEST(VgaDemo, TwoTonesAndTheBallKeepsItsPace) {
  DemoRun withSound(true), without(false);
  // sound's tone for its ticks, then the speaker's until the gate closes.
  ASSERT_EQ(withSound.host.tones.size(), 3u);
  EXPECT_NEAR(withSound.host.tones[0], 440, 0.05);
  EXPECT_NEAR(withSound.host.toneSeconds[0], vgademo::kSoundTicks * pc::kSecondsPerTick, 1e-9);
  EXPECT_NEAR(withSound.host.tones[1], 880, 0.1);
  EXPECT_EQ(withSound.host.toneSeconds[1], pc::kToneUntilStopped);
  EXPECT_EQ(withSound.host.toneSeconds[2], 0);
  EXPECT_TRUE(without.host.tones.empty());
  // One frame a tick, with the tones as without them.
  EXPECT_EQ(withSound.waitingAt, static_cast<std::uint64_t>(vgademo::kFrames));
  EXPECT_EQ(without.waitingAt, withSound.waitingAt);
}

}  // namespace
