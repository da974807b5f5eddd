#include "platform/headless/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/escaped.h"
#include "kit/gif_recorder.h"
#include "kit/live_host.h"
#include "kit/output_file.h"
#include "kit/png.h"
#include "pc/render.h"
#include "platform/headless/key_script.h"
#include "platform/headless/snapshot.h"
#include "platform/headless/virtual_run.h"

namespace platform {

namespace {

// Opens `file` for `path` and writes `bytes` to it, to be committed later; on failure says why
// in one line.
bool prepare(std::optional<pc::OutputFile>& file, const std::string& path, std::string_view bytes,
             pc::LiveHost& host) {
  std::string error;
  file.emplace(path);
  if (file->open(error)) {
    file->write(bytes.data(), bytes.size());
    return true;
  }
  host.say(error);
  file.reset();
  return false;
}

// The virtual display, clock, keyboard and speaker under the live host core. The clock stands
// still while the program works and moves on in waits: to a phase change within the tick, or
// one tick on; keys arrive at ticks of it. What the display shows during a tick is the picture
// as the program left it when the clock moved on, from the moment of its paint.
class HeadlessBackend final : public pc::Backend {
 public:
  explicit HeadlessBackend(const HeadlessOptions& options)
      : options_(options),
        run_(options_.keysSource ? KeyScript(options_.keysSource, keysFileFault(options_.keysFile))
                                 : KeyScript(std::move(options_.keys)),
             options_.startTicks, options_.ticks) {}

  double now() override { return at_; }
  std::uint32_t ticksAt(double) override { return run_.ticks(); }
  double nextTickAt(double) override { return seconds(run_.elapsed() + 1); }

  void waitInput(double deadline, pc::Purpose purpose) override {
    if (deadline > at_) {
      recordShown();
      if (deadline < seconds(run_.elapsed() + 1)) {
        at_ = deadline;
        return;
      }
      // A stop on the way leaves the clock at the start of the tick it reached.
      at_ = seconds(run_.elapsed());
      if (purpose == pc::Purpose::Drawing) {
        run_.passDrawingTick();
      } else {
        run_.wait(purpose == pc::Purpose::Key ? pc::WaitFor::Key : pc::WaitFor::Tick);
      }
      at_ = seconds(run_.elapsed());
    }
    // The keys that have arrived, as far as the queue takes them; the rest wait in the run.
    while (!host().keys().full()) {
      const std::optional<pc::KeyEvent> key = run_.nextKey();
      if (!key) break;
      host().keys().push(*key);
    }
  }

  bool paint(const pc::Screen& screen, const pc::Changes&, pc::Phases phases, double at) override {
    if (host().recording()) shown_ = Shown{&screen, phases, at};
    return true;
  }
  // Without a recording nothing is shown, so nothing is painted.
  double refreshAfter(double at) override { return host().recording() ? at : pc::kNever; }
  void tone(double frequency, double seconds) override {
    endTone();
    if (seconds <= 0) return;
    ++beeps_;
    tones_.push_back({at_ / pc::kSecondsPerTick, frequency, seconds / pc::kSecondsPerTick});
  }

  // Flushes the recording's last picture and makes the snapshots, unnamed; commit() puts them
  // in place once the recording is complete too, so that every output is made in full before
  // any is (running out of memory on the way leaves every existing file as it was).
  bool restore(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop,
               int status) override {
    recordShown();
    if (stop != nullptr && stop->reason == pc::StopReason::Script) host().say(run_.scriptFault());
    if (stop != nullptr && stop->reason != pc::StopReason::Ticks &&
        stop->reason != pc::StopReason::Keys && stop->reason != pc::StopReason::Limit) {
      return true;  // failed, signalled or a bad script: no snapshot
    }
    RunSummary summary;
    summary.stop = stop != nullptr ? std::string(pc::stopReasonName(stop->reason))
                   : outcome.error ? "error"
                                   : "ended";
    summary.exitStatus = status;
    summary.error = outcome.error;
    summary.ticks = run_.elapsed();
    endTone();
    summary.beeps = beeps_;
    summary.tones = tones_;
    return prepareSnapshots(screen, summary);
  }

  bool commit() override {
    for (std::optional<pc::OutputFile>* file : {&dump_, &png_}) {
      std::string error;
      if (*file && !(*file)->commit(error)) {
        // One line: the outputs after it are dropped.
        host().say(error);
        dump_.reset();
        png_.reset();
        return false;
      }
    }
    return true;
  }

 private:
  static double seconds(std::uint64_t ticks) {
    return static_cast<double>(ticks) * pc::kSecondsPerTick;
  }

  // The tone playing, if any, ends now.
  void endTone() {
    if (tones_.empty()) return;
    ToneHeard& last = tones_.back();
    last.ticks = std::min(last.ticks, at_ / pc::kSecondsPerTick - last.at);
  }

  // The latest paint to the recording, with the screen as it is now that the clock moves on.
  void recordShown() {
    if (!shown_) return;
    host().recordScreen(*shown_->screen, shown_->phases, shown_->at);
    shown_.reset();
  }

  bool prepareSnapshots(const pc::Screen& screen, const RunSummary& summary) {
    bool ok = true;
    if (!options_.dumpPath.empty()) {
      ok = prepare(dump_, options_.dumpPath, dumpJson(screen, summary), host()) && ok;
    }
    if (ok && !options_.pngPath.empty()) {
      pc::Picture picture;
      pc::renderPicture(screen, true, false, picture);
      try {
        const std::vector<std::uint8_t> bytes = pc::encodePng(picture);
        ok = prepare(png_, options_.pngPath,
                     {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, host()) &&
             ok;
      } catch (const std::runtime_error& e) {
        host().say("cannot write " + pc::escaped(options_.pngPath) + ": " + e.what());
        ok = false;
      }
    }
    return ok;
  }

  struct Shown {
    const pc::Screen* screen;
    pc::Phases phases;
    double at;
  };

  HeadlessOptions options_;
  VirtualRun run_;
  double at_ = 0;  // the virtual clock: the tick's start, or a phase change within it
  std::uint64_t beeps_ = 0;
  std::vector<ToneHeard> tones_;
  std::optional<Shown> shown_;                // the latest paint, not yet recorded
  std::optional<pc::OutputFile> dump_, png_;  // made, not yet in place
};

}  // namespace

std::unique_ptr<pc::Host> makeHeadlessHost(const HeadlessOptions& options) {
  pc::LiveSettings settings;
  settings.programName = options.programName;
  settings.speed = options.speed;
  // Drawing moves the clock on a whole tick at a time; what is left over carries to the next.
  settings.paceSlack = pc::kSecondsPerTick;
  settings.drawsCursorPhases = false;  // only the recording shows the cursor blink
  settings.toneTakesTime = false;
  settings.recordPath = options.recordPath;
  settings.makeRecorder = pc::makeGifRecorder;
  return std::make_unique<pc::LiveHost>(std::make_unique<HeadlessBackend>(options),
                                        std::move(settings));
}

}  // namespace platform
