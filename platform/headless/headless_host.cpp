#include "platform/headless/headless_host.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pc/render.h"
#include "pc/stop_signals.h"
#include "platform/headless/key_script.h"
#include "platform/headless/snapshot.h"

namespace platform {

namespace {

// Writes `bytes` to `path` in one piece; on failure removes what was written and says why.
// Only a regular file is removed: a device or a pipe named as the file stays where it is.
bool writeFile(const std::string& path, const void* bytes, std::size_t size,
               const std::string& programName) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  struct stat status {};
  const bool regular =
      file != nullptr && fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
  bool ok = file != nullptr && std::fwrite(bytes, 1, size, file) == size;
  int error = errno;
  if (file != nullptr && std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", programName.c_str(), path.c_str(),
                 std::strerror(error));
    if (regular) std::remove(path.c_str());
  }
  return ok;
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
    if (what == pc::WaitFor::Key && !pending_) throw pc::Stop{"keys"};
    const std::uint64_t next = elapsed_ + 1;
    if (options_.ticks && next > *options_.ticks) throw pc::Stop{"ticks"};
    if (next > pc::kTicksPerDay) throw pc::Stop{"limit"};
    elapsed_ = next;
  }

  void startTone(double, double) override {
    checkSignal();
    ++beeps_;
  }

  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override {
    if (stop != nullptr && stop->reason == "signal") return 128 + stop->signal;
    RunSummary summary;
    summary.stop = stop != nullptr ? stop->reason : outcome.error ? "error" : "ended";
    summary.exitStatus = outcome.status;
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
        return 2;
      }
    }
    bool ok = true;
    if (!options_.dumpPath.empty()) {
      ok = writeFile(options_.dumpPath, dump.data(), dump.size(), options_.programName) && ok;
    }
    if (!options_.pngPath.empty()) {
      ok = writeFile(options_.pngPath, png.data(), png.size(), options_.programName) && ok;
    }
    return ok ? outcome.status : 2;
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

std::optional<std::uint32_t> parseClockTime(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    char high = text[i * 3], low = text[i * 3 + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
    parts[i] = (high - '0') * 10 + (low - '0');
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  const std::uint64_t seconds = parts[0] * 3600ull + parts[1] * 60ull + parts[2];
  return pc::ticksAtSecond(seconds);
}

std::unique_ptr<pc::Host> makeHeadlessHost(const HeadlessOptions& options) {
  return std::make_unique<HeadlessHost>(options);
}

}  // namespace platform
