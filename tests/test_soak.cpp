// promo for a whole virtual day in the headless host, from 23:00:00 over midnight: every
// animation frame ends at a clock tick, memory stays flat and the time per frame does not
// grow. A few seconds in an optimised build; under the sanitizers its figures mean nothing and
// it would take minutes, so it is skipped there. scripts/soak.sh runs it and prints them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "platform/headless/headless_host.h"
#include "promo/promo.h"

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

// Passes every call to the headless host and counts the frames: promo polls the keyboard
// once per frame, and each frame's wait for the next tick is one wait of the host.
class CountingHost : public pc::Host {
 public:
  explicit CountingHost(std::unique_ptr<pc::Host> inner) : inner_(std::move(inner)) {}

  struct Sample {
    std::uint64_t frames;
    long residentKb;
    double seconds;  // processor time of the frames since the previous sample
  };
  std::map<std::uint64_t, std::uint64_t> pollsPerTick;  // polls between two waits -> how often
  std::vector<Sample> samples;
  long residentAfterFirstMinute = 0;
  std::uint64_t frames = 0, elapsed = 0, keyWaits = 0;
  std::uint64_t midnightTick = 0;  // ticks since the start at which the clock read 0

  void update(const pc::Screen& screen) override { inner_->update(screen); }
  std::optional<pc::KeyEvent> nextKey() override {
    ++polls_;
    return inner_->nextKey();
  }
  std::uint32_t ticks() override { return inner_->ticks(); }
  void wait(pc::WaitFor what, const pc::Screen& screen) override {
    if (what == pc::WaitFor::Key) ++keyWaits;
    if (polls_ > 0 || frames > 0) {  // the drawing phases before the first frame do not count
      ++pollsPerTick[polls_];
      frames += polls_;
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
    polls_ = 0;
    inner_->wait(what, screen);
    ++elapsed;
    if (inner_->ticks() == 0) midnightTick = elapsed;
  }
  void startTone(double frequency, double seconds) override {
    inner_->startTone(frequency, seconds);
  }
  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override {
    return inner_->finish(screen, outcome, stop);
  }

  static constexpr std::uint64_t kMinute = 1092;  // ticks in a minute, about
  static constexpr std::uint64_t kSampleFrames = 100000;

 private:
  std::unique_ptr<pc::Host> inner_;
  std::uint64_t polls_ = 0;
  double sampleStart_ = 0;
  std::uint64_t sampleFrames_ = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TEST(Soak, PromoRunsADayAcrossMidnight) {
  if (kSanitized) GTEST_SKIP() << "figures of a sanitized build say nothing; scripts/soak.sh";
  platform::HeadlessOptions options;
  options.startTicks = *platform::parseClockTime("23:00:00");
  CountingHost host(platform::makeHeadlessHost(options));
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
  EXPECT_EQ(host.elapsed, pc::kTicksPerDay);
  EXPECT_EQ(host.midnightTick, pc::kTicksPerDay - options.startTicks);
  EXPECT_EQ(host.keyWaits, 0u);

  // One frame per tick throughout: no tick without a frame (a stall), none with two.
  for (const auto& [polls, count] : host.pollsPerTick) {
    std::printf("ticks with %llu frames: %llu\n", static_cast<unsigned long long>(polls),
                static_cast<unsigned long long>(count));
  }
  ASSERT_EQ(host.pollsPerTick.size(), 1u);
  EXPECT_EQ(host.pollsPerTick.begin()->first, 1u);
  EXPECT_GT(host.frames, pc::kTicksPerDay - 100);

  ASSERT_GE(host.samples.size(), 10u);
  std::printf("resident after the first minute: %ld kB\n", host.residentAfterFirstMinute);
  std::vector<double> perFrame;
  for (const CountingHost::Sample& s : host.samples) {
    perFrame.push_back(s.seconds / CountingHost::kSampleFrames * 1e6);
    std::printf("frame %8llu: resident %ld kB, %.2f us per frame\n",
                static_cast<unsigned long long>(s.frames), s.residentKb, perFrame.back());
  }
  // Memory flat: the end within 3 % (and a few pages) of the size after the first minute.
  const long end = host.samples.back().residentKb;
  EXPECT_LE(end, host.residentAfterFirstMinute * 103 / 100 + 64);
  // Time per frame flat: the last three samples against the first three, with room for the
  // noise of a shared machine.
  const std::size_t n = perFrame.size();
  const double first = median({perFrame[0], perFrame[1], perFrame[2]});
  const double last = median({perFrame[n - 3], perFrame[n - 2], perFrame[n - 1]});
  std::printf("time per frame: %.2f us at the start, %.2f us at the end\n", first, last);
  EXPECT_LT(last, first * 1.5);
}

}  // namespace
