#include "platform/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/escaped.h"
#include "pc/gif_recorder.h"
#include "pc/output_file.h"
#include "pc/png.h"
#include "pc/render.h"
#include "pc/stop_signals.h"
#include "platform/headless/key_script.h"
#include "platform/headless/snapshot.h"
#include "platform/headless/virtual_run.h"

namespace platform {

namespace {

// Writes one output safely; on failure says why in one line.
bool writeOutput(const std::string& path, std::string_view bytes, const std::string& programName) {
  std::string error;
  if (pc::writeOutputFile(path, bytes, error)) return true;
  std::fprintf(stderr, "%s: %s\n", programName.c_str(), error.c_str());
  return false;
}

class HeadlessHost final : public pc::Host {
 public:
  explicit HeadlessHost(const HeadlessOptions& options)
      : options_(options),
        run_(options_.keysSource ? KeyScript(options_.keysSource)
                                 : KeyScript(std::move(options_.keys)),
             options_.startTicks, options_.ticks) {
    if (!options_.recordPath.empty()) {
      recorder_ = std::make_unique<pc::GifRecorder>(options_.recordPath);
    }
  }

  void update(const pc::Screen& screen) override {
    checkSignal();
    spend(screen);
  }

  std::optional<pc::KeyEvent> nextKey() override {
    checkSignal();
    return run_.nextKey();
  }

  std::uint32_t ticks() override {
    checkSignal();
    return run_.ticks();
  }

  void wait(pc::WaitFor what, const pc::Screen& screen) override {
    checkSignal();
    spend(screen);
    recordTick(screen);
    run_.wait(what);
  }

  void startTone(double, double) override {
    checkSignal();
    ++beeps_;
  }

  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override {
    const int status = pc::exitStatus(outcome, stop);
    // A failed run writes nothing.
    if (stop != nullptr && stop->reason == pc::StopReason::Failed) return status;
    // The recording ends with the run, however it ended.
    bool recorded = true;
    if (recorder_) {
      record(screen, seconds(run_.elapsed()));
      std::string error = recorder_->finish(seconds(run_.elapsed()));
      if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", options_.programName.c_str(), error.c_str());
        recorded = false;
      }
    }
    if (stop != nullptr && stop->reason == pc::StopReason::Signal) return status;
    RunSummary summary;
    summary.stop = stop != nullptr ? std::string(pc::stopReasonName(stop->reason))
                   : outcome.error ? "error"
                                   : "ended";
    summary.exitStatus = status;
    summary.error = outcome.error;
    summary.ticks = run_.elapsed();
    summary.beeps = beeps_;

    // Both files are made in memory first so that nothing half-made is left behind.
    std::string dump;
    std::vector<std::uint8_t> png;
    if (!options_.dumpPath.empty()) dump = dumpJson(screen, summary);
    if (!options_.pngPath.empty()) {
      pc::Picture picture;
      pc::renderPicture(screen, true, false, picture);
      try {
        png = pc::encodePng(picture);
      } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", options_.programName.c_str(),
                     pc::escaped(options_.pngPath).c_str(), e.what());
        return pc::kExitUsage;
      }
    }
    bool ok = true;
    if (!options_.dumpPath.empty()) {
      ok = writeOutput(options_.dumpPath, dump, options_.programName) && ok;
    }
    if (!options_.pngPath.empty()) {
      const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
      ok = writeOutput(options_.pngPath, bytes, options_.programName) && ok;
    }
    return ok && recorded ? status : pc::kExitUsage;
  }

 private:
  static void checkSignal() { pc::throwOnStopSignal(); }

  // Drawing that took screen.busySeconds on the period PC moves the clock on by that time at
  // the chosen speed; each tick it fills is recorded with the picture as the drawing left it.
  void spend(const pc::Screen& screen) {
    if (options_.speed.isInstant() || screen.busySeconds <= 0) return;
    run_.spend(options_.speed.seconds(screen.busySeconds));
    while (run_.busyTickDue()) {
      recordTick(screen);
      run_.passBusyTick();
    }
  }

  static double seconds(std::uint64_t ticks) {
    return static_cast<double>(ticks) * pc::kSecondsPerTick;
  }

  // Hands the picture to the recorder when it looks different at `at` seconds: a change of
  // the screen, or of the blink or cursor phase where the screen shows either.
  void record(const pc::Screen& screen, double at) {
    if (screen.version != phasesVersion_) {
      phasesVersion_ = screen.version;
      hasPhases_ = screen.mode == 0 &&
                   (screen.cursorShown || std::any_of(screen.attrs.begin(), screen.attrs.end(),
                                                      [](std::uint8_t a) { return a & 0x80; }));
    }
    const bool blink = pc::blinkVisible(at), cursor = pc::cursorVisible(at);
    if (recordedOnce_ && screen.version == recordedVersion_ &&
        screen.cursorShown == recordedCursorShown_ &&
        (!hasPhases_ || (blink == recordedBlink_ && cursor == recordedCursor_)))
      return;
    pc::renderPicture(screen, blink, cursor, picture_);
    recorder_->show(picture_, at);
    recordedOnce_ = true;
    recordedVersion_ = screen.version;
    recordedBlink_ = blink;
    recordedCursor_ = cursor;
    recordedCursorShown_ = screen.cursorShown;
  }

  // What a viewer sees from the current tick to the next: the screen as it is, and each blink
  // or cursor phase change within the tick.
  void recordTick(const pc::Screen& screen) {
    if (!recorder_) return;
    double at = seconds(run_.elapsed());
    record(screen, at);
    if (!hasPhases_) return;
    const double end = seconds(run_.elapsed() + 1);
    for (;;) {
      double left = pc::secondsToPhaseChange(at, pc::kBlinkFrames);
      if (screen.cursorShown) {
        left = std::min(left, pc::secondsToPhaseChange(at, pc::kCursorFrames));
      }
      at += left;
      if (at >= end) break;
      record(screen, at);
    }
  }

  HeadlessOptions options_;
  VirtualRun run_;
  std::uint64_t beeps_ = 0;
  pc::StopSignals signals_;

  std::unique_ptr<pc::GifRecorder> recorder_;
  pc::Picture picture_;
  bool recordedOnce_ = false, recordedBlink_ = false, recordedCursor_ = false;
  bool recordedCursorShown_ = false;
  std::uint64_t recordedVersion_ = 0;
  std::uint64_t phasesVersion_ = ~std::uint64_t{0};
  bool hasPhases_ = false;
};

}  // namespace

std::unique_ptr<pc::Host> makeHeadlessHost(const HeadlessOptions& options) {
  return std::make_unique<HeadlessHost>(options);
}

}  // namespace platform
