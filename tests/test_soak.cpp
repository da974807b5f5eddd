// promo for a whole virtual day on the headless clock, from 23:00:00 over midnight: every
// animation frame ends at a clock tick and memory stays flat. The time per frame is printed
// (scripts/soak.sh shows it) but not checked here, where other processes share the cores and
// the caches; bench_promo's frameTimeOverADay compares the day's last hour with its first. A
// few seconds in an optimised build; under the sanitizers its figures mean nothing and it
// would take minutes, so it is skipped there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "pc/clock.h"
#include "promo/promo.h"
#include "support/test_host.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Processor time of this thread: the time per frame, without the noise of other processes.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

long residentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Counts the frames of a run on the test host: promo polls the keyboard once per frame, and
// each frame's wait for the next tick is one wait of the host.
class FrameCount {
 public:
  explicit FrameCount(testing_support::TestHost& host) : host_(host) {
    host.onWait = [this](pc::WaitFor, const pc::Screen&) { atWait(); };
  }

  struct Sample {
    std::uint64_t frames;
    long residentKb;
    double seconds;  // processor time of the frames since the previous sample
  };
  std::map<std::uint64_t, std::uint64_t> pollsPerTick;  // polls between two waits -> how often
  std::vector<Sample> samples;
  long residentAfterFirstMinute = 0;
  std::uint64_t frames = 0;
  std::uint64_t midnightTick = 0;  // ticks since the start at which the clock read 0

  static constexpr std::uint64_t kMinute = 1092;  // ticks in a minute, about
  static constexpr std::uint64_t kSampleFrames = 100000;

 private:
  // Before the clock moves on from `host_.elapsed()`.
  void atWait() {
    const std::uint64_t polls = host_.polls - pollsBefore_;
    pollsBefore_ = host_.polls;
    const std::uint64_t elapsed = host_.elapsed();
    if (polls > 0 || frames > 0) {  // the drawing phases before the first frame do not count
      ++pollsPerTick[polls];
      frames += polls;
      if (frames > 0 && residentAfterFirstMinute == 0 && elapsed >= kMinute) {
        residentAfterFirstMinute = residentKb();
        sampleStart_ = cpuSeconds();
        sampleFrames_ = frames;
      }
      if (residentAfterFirstMinute != 0 && frames - sampleFrames_ >= kSampleFrames) {
        const double now = cpuSeconds();
        samples.push_back({frames, residentKb(), now - sampleStart_});
        sampleStart_ = now;
        sampleFrames_ = frames;
      }
    }
    if (host_.now() == 0) midnightTick = elapsed;
  }

  testing_support::TestHost& host_;
  std::uint64_t pollsBefore_ = 0;
  double sampleStart_ = 0;
  std::uint64_t sampleFrames_ = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TEST(Soak, PromoRunsADayAcrossMidnight) {
  if (kSanitized) GTEST_SKIP() << "figures of a sanitized build say nothing; scripts/soak.sh";
  const std::uint32_t startTicks = pc::ticksAtSecond(23 * 3600);  // 23:00:00
  testing_support::TestHost host(startTicks);
  FrameCount count(host);
  std::string stopReason = "none";
  {
    svc::Services services(host);
    try {
      promo::runAdvertisement(services);
    } catch (const pc::Stop& stop) {
      stopReason = pc::stopReasonName(stop.reason);
    } catch (const svc::ProgramEnded& ended) {
      stopReason = "program ended: " + ended.report;
    }
  }

  // The run goes on to the end of the virtual day, past midnight an hour in.
  EXPECT_EQ(stopReason, "limit");
  EXPECT_EQ(host.elapsed(), pc::kTicksPerDay);
  EXPECT_EQ(count.midnightTick, pc::kTicksPerDay - startTicks);
  EXPECT_EQ(host.keyWaits, 0);

  // One frame per tick throughout: no tick without a frame (a stall), none with two.
  for (const auto& [polls, ticks] : count.pollsPerTick) {
    std::printf("ticks with %llu frames: %llu\n", static_cast<unsigned long long>(polls),
                static_cast<unsigned long long>(ticks));
  }
  ASSERT_EQ(count.pollsPerTick.size(), 1u);
  EXPECT_EQ(count.pollsPerTick.begin()->first, 1u);
  EXPECT_GT(count.frames, pc::kTicksPerDay - 100);

  ASSERT_GE(count.samples.size(), 10u);
  std::printf("resident after the first minute: %ld kB\n", count.residentAfterFirstMinute);
  std::vector<double> perFrame;
  for (const FrameCount::Sample& s : count.samples) {
    perFrame.push_back(s.seconds / FrameCount::kSampleFrames * 1e6);
    std::printf("frame %8llu: resident %ld kB, %.2f us per frame\n",
                static_cast<unsigned long long>(s.frames), s.residentKb, perFrame.back());
  }
  // Memory flat: the end within 3 % (and a few pages) of the size after the first minute.
  const long end = count.samples.back().residentKb;
  EXPECT_LE(end, count.residentAfterFirstMinute * 103 / 100 + 64);
  const std::size_t n = perFrame.size();
  const double first = median({perFrame[0], perFrame[1], perFrame[2]});
  const double last = median({perFrame[n - 3], perFrame[n - 2], perFrame[n - 1]});
  std::printf("time per frame: %.2f us at the start, %.2f us at the end\n", first, last);
}

}  // namespace
