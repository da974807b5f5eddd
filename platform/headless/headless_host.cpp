#include "platform/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/gif_recorder.h"
#include "pc/output_file.h"
#include "pc/png.h"
#include "pc/render.h"
#include "pc/stop_signals.h"
#include "platform/headless/key_script.h"
#include "platform/headless/snapshot.h"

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
        script_(options_.keysSource ? KeyScript(options_.keysSource)
                                    : KeyScript(std::move(options_.keys))) {
    loadNextKey();
    if (!options_.recordPath.empty()) {
      recorder_ = std::make_unique<pc::GifRecorder>(options_.recordPath);
    }
  }

  void update(const pc::Screen&) override { checkSignal(); }

  std::optional<pc::KeyEvent> nextKey() override {
    checkSignal();
    if (!pending_ || pendingArrival_ > elapsed_) return std::nullopt;
    pc::KeyEvent key = *pending_;
    loadNextKey();
    return key;
  }

  std::uint32_t ticks() override {
    checkSignal();
    return static_cast<std::uint32_t>((options_.startTicks + elapsed_) % pc::kTicksPerDay);
  }

  void wait(pc::WaitFor what, const pc::Screen& screen) override {
    checkSignal();
    recordTick(screen);
    // A script that ends in a wait is used up once that wait has passed.
    const bool waitsLeft = scriptEnd_ && elapsed_ < *scriptEnd_;
    if (what == pc::WaitFor::Key && !pending_ && !waitsLeft) throw pc::Stop{pc::StopReason::Keys};
    const std::uint64_t next = elapsed_ + 1;
    if (options_.ticks && next > *options_.ticks) throw pc::Stop{pc::StopReason::Ticks};
    if (!pending_ && scriptEnd_ && next > *scriptEnd_) throw pc::Stop{pc::StopReason::Keys};
    if (next > pc::kTicksPerDay) throw pc::Stop{pc::StopReason::Limit};
    elapsed_ = next;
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
      record(screen, seconds(elapsed_));
      std::string error = recorder_->finish(seconds(elapsed_));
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
    summary.ticks = elapsed_;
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
                     options_.pngPath.c_str(), e.what());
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
    double at = seconds(elapsed_);
    record(screen, at);
    if (!hasPhases_) return;
    const double end = seconds(elapsed_ + 1);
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

  // The next key of the script and its arrival: one tick after the previous key, plus waits.
  void loadNextKey() {
    std::optional<ScriptKey> key = script_.next();
    if (!key) {
      pending_.reset();
      // Waits after the last key count from its arrival (or from the start).
      if (const std::uint64_t wait = script_.finalWait(); wait > 0) {
        scriptEnd_ = wait > UINT64_MAX - pendingArrival_ ? UINT64_MAX : pendingArrival_ + wait;
      }
      return;
    }
    const std::uint64_t after = pendingArrival_ + 1;
    pendingArrival_ = key->extraTicks > UINT64_MAX - after ? UINT64_MAX : after + key->extraTicks;
    pending_ = key->key;
  }

  HeadlessOptions options_;
  KeyScript script_;
  std::optional<pc::KeyEvent> pending_;  // the next key of the script, not yet handed out
  // Arrival tick of the pending key; before the first key, of the start (tick 0).
  std::uint64_t pendingArrival_ = 0;
  // The tick the script's final wait ends, when it ends in one.
  std::optional<std::uint64_t> scriptEnd_;
  std::uint64_t elapsed_ = 0;  // ticks since the start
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
