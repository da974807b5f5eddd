#include "platform/headless/headless_host.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/output_file.h"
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
      : options_(options), script_(std::move(options_.keys)) {
    loadNextKey();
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

  void wait(pc::WaitFor what, const pc::Screen&) override {
    checkSignal();
    if (what == pc::WaitFor::Key && !pending_) throw pc::Stop{pc::StopReason::Keys};
    const std::uint64_t next = elapsed_ + 1;
    if (options_.ticks && next > *options_.ticks) throw pc::Stop{pc::StopReason::Ticks};
    if (next > pc::kTicksPerDay) throw pc::Stop{pc::StopReason::Limit};
    elapsed_ = next;
  }

  void startTone(double, double) override {
    checkSignal();
    ++beeps_;
  }

  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override {
    const int status = pc::exitStatus(outcome, stop);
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
        png = encodePng(picture);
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
    return ok ? status : pc::kExitUsage;
  }

 private:
  static void checkSignal() { pc::throwOnStopSignal(); }

  // The next key of the script and its arrival: one tick after the previous key, plus waits.
  void loadNextKey() {
    std::optional<ScriptKey> key = script_.next();
    if (!key) {
      pending_.reset();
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
  std::uint64_t elapsed_ = 0;  // ticks since the start
  std::uint64_t beeps_ = 0;
  pc::StopSignals signals_;
};

}  // namespace

std::unique_ptr<pc::Host> makeHeadlessHost(const HeadlessOptions& options) {
  return std::make_unique<HeadlessHost>(options);
}

}  // namespace platform
