#include "kit/live_host.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "kit/messages.h"
#include "kit/stop_signals.h"
#include "pc/clock.h"

namespace pc {

namespace {
// The longest a program's first picture waits for it to wait or pace its drawing.
constexpr double kFirstPictureWait = 0.25;
}  // namespace

bool KeyQueue::push(KeyEvent key) {
  if (full()) return false;
  keys_.push_back(key);
  return true;
}

std::optional<KeyEvent> KeyQueue::pop() {
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

Phases phasesAt(double seconds) {
  return {blinkVisible(seconds), cursorVisible(seconds)};
}

std::uint32_t Backend::ticksAt(double at) {
  return pc::ticksAt(startOfDay_, at);
}

double Backend::nextTickAt(double at) {
  return at + secondsToNextTick(startOfDay_, at);
}

LiveHost::LiveHost(std::unique_ptr<Backend> backend, LiveSettings settings)
    : backend_(std::move(backend)), settings_(std::move(settings)) {
  backend_->host_ = this;
  if (!settings_.programName.empty()) setMessageName(settings_.programName);
  if (!settings_.recordPath.empty()) recorder_ = settings_.makeRecorder(settings_.recordPath);
}

LiveHost::~LiveHost() = default;

// ---- what the display shows ----

void LiveHost::take(const Screen& screen) {
  if (screen_ == nullptr) {
    // On a display with a refresh of its own, the first picture waits for the program's first
    // wait or paced drawing (or a while, for a program busy at its start): the blank screen a
    // program starts on is not shown (nor recorded) while the program sets up its own, however
    // long a loaded machine keeps it from running.
    const double at = backend_->now();
    const double first = backend_->refreshAfter(at);
    if (first < kNever && first > at) nextRefresh_ = at + kFirstPictureWait;
  }
  screen_ = &screen;
  if (screen.changes.everything()) {
    pending_.markEverything();
  } else {
    for (const Rect& r : screen.changes.rects()) pending_.add(r);
  }
}

void LiveHost::repaint() {
  valid_ = false;
}

bool LiveHost::showsBlink() {
  if (screen_->version != blinkCheckedVersion_) {
    blinkCheckedVersion_ = screen_->version;
    hasBlink_ = screen_->mode == 0 && std::any_of(screen_->attrs.begin(), screen_->attrs.end(),
                                                  [](std::uint8_t a) { return a & 0x80; });
  }
  return hasBlink_;
}

// The cursor blinks in what is recorded, and on displays the backend blinks it on by painting.
bool LiveHost::cursorPhasesShown() const {
  return settings_.drawsCursorPhases || recorder_ != nullptr;
}

namespace {
bool cursorOnScreen(const Screen& screen) {
  return screen.mode == 0 && screen.cursorShown;
}
}  // namespace

bool LiveHost::paintDue(double at) {
  if (screen_ == nullptr) return false;
  if (!valid_ || !pending_.empty()) return true;
  const bool cursor = cursorOnScreen(*screen_) && (!cursorPhasesShown() || cursorVisible(at));
  if (cursor != shownCursor_ || (cursor && cursorArea(*screen_) != shownCursorCell_)) return true;
  return showsBlink() && blinkVisible(at) != shownPhases_.blink;
}

double LiveHost::nextPhaseChange(double at) {
  if (screen_ == nullptr) return kNever;
  double next = kNever;
  if (showsBlink()) next = at + secondsToPhaseChange(at, kBlinkFrames);
  if (cursorOnScreen(*screen_) && cursorPhasesShown()) {
    next = std::min(next, at + secondsToPhaseChange(at, kCursorFrames));
  }
  return next;
}

void LiveHost::paintNow(double at) {
  const Phases phases = phasesAt(at);
  if (!valid_) pending_.markEverything();
  // Asked after the paint: a display that paints at its vertical blank knows only then.
  const bool painted = backend_->paint(*screen_, pending_, phases, at);
  nextRefresh_ = paintReady_ = backend_->refreshAfter(at);
  if (!painted) return;
  pending_.clear();
  valid_ = true;
  shownPhases_ = phases;
  shownCursor_ = cursorOnScreen(*screen_) && (!cursorPhasesShown() || phases.cursor);
  shownCursorCell_ = cursorArea(*screen_);
}

void LiveHost::refreshIfDue(double at) {
  if (at < nextRefresh_) return;
  backend_->waitInput(at, Purpose::Idle);
  if (paintDue(at)) {
    paintNow(at);
  } else {
    nextRefresh_ = backend_->refreshAfter(at);
  }
}

// ---- pacing and waits ----

void LiveHost::pace(double busySeconds) {
  if (settings_.speed.isInstant() || busySeconds <= 0) return;
  // The drawing's own clock runs ahead of the host's by what the period PC would still be busy
  // with; time the program spent otherwise is no credit.
  double at = backend_->now();
  if (keys_.empty()) paced_ = std::max(paced_, at) + settings_.speed.seconds(busySeconds);
  // What has been drawn is shown while the clock catches up; keys and the close are heard.
  while (keys_.empty() && paced_ - at >= settings_.paceSlack) {
    // Nothing shown yet (the first picture, or after a repaint): shown before the sleep.
    if (!valid_) nextRefresh_ = std::min(nextRefresh_, at);
    refreshIfDue(at);
    if (!keys_.empty()) break;
    double deadline = paced_;
    if (paintDue(at)) deadline = std::min(deadline, nextRefresh_);
    backend_->waitInput(deadline, Purpose::Drawing);
    throwOnStopSignal();
    at = backend_->now();
  }
  // A key the program has not taken yet finishes the drawing at once: the rest of the pace is
  // dropped, and the drawing goes on at full speed until the program takes its keys.
  if (!keys_.empty()) paced_ = at;
}

void LiveHost::update(const Screen& screen) {
  throwOnStopSignal();
  if (screen_ != nullptr) programShown_ = true;
  take(screen);
  handedOver_ = backend_->now();
  refreshIfDue(backend_->now());
  pace(screen.busySeconds);
}

std::optional<KeyEvent> LiveHost::nextKey() {
  throwOnStopSignal();
  handedOver_.reset();
  const double at = backend_->now();
  if (at >= nextRefresh_) {
    refreshIfDue(at);
  } else if (keys_.empty()) {
    backend_->waitInput(at, Purpose::Key);
  }
  return keys_.pop();
}

std::uint32_t LiveHost::ticks() {
  throwOnStopSignal();
  refreshIfDue(backend_->now());
  clockRead_ = true;
  handedOver_.reset();
  lastTicks_ = backend_->ticksAt(backend_->now());
  return *lastTicks_;
}

void LiveHost::wait(WaitFor what, const Screen& screen) {
  ++waits_;
  handedOver_.reset();
  throwOnStopSignal();
  programShown_ = true;
  take(screen);
  pace(screen.busySeconds);
  // A tick wait follows a clock read that found the count unchanged: it ends as soon as the
  // count differs from that reading (without a fresh one, at the next tick). A key wait ends at the
  // next tick too when the program read the clock since its previous wait, as its busy loop would
  // have gone on by then; otherwise it would only poll again and come back, so it sleeps until a
  // key.
  const bool untilTick = what == WaitFor::Tick || clockRead_;
  clockRead_ = false;
  const Purpose purpose = what == WaitFor::Key ? Purpose::Key : Purpose::Tick;
  const std::uint32_t startTick =
      what == WaitFor::Tick && lastTicks_ ? *lastTicks_ : backend_->ticksAt(backend_->now());
  lastTicks_.reset();
  backend_->waitInput(backend_->now(), purpose);
  for (;;) {
    throwOnStopSignal();
    if (what == WaitFor::Key && !keys_.empty()) return;
    const double at = backend_->now();
    if (untilTick && backend_->ticksAt(at) != startTick) return;
    // The program waits with its picture drawn: it is shown as soon as the display takes a
    // paint, whenever the input was taken last.
    const bool due = paintDue(at);
    if (due && at >= paintReady_) {
      paintNow(at);
      continue;
    }
    // Until the next thing that is due: a phase the display shows, the tick, the refresh of
    // a changed picture.
    double deadline = nextPhaseChange(at);
    if (untilTick) deadline = std::min(deadline, backend_->nextTickAt(at));
    if (due) deadline = std::min(deadline, paintReady_);
    backend_->waitInput(deadline, purpose);
  }
}

void LiveHost::startTone(double frequency, double seconds) {
  throwOnStopSignal();
  backend_->tone(frequency, seconds);
  // A new tone replaces the one playing, and a stop ends it: the end is the new tone's.
  if (settings_.toneTakesTime) toneEnd_ = backend_->now() + seconds;
}

// ---- the end ----

void LiveHost::playToneOut() {
  while (caughtStopSignal() == 0 && backend_->now() < toneEnd_) {
    backend_->waitInput(toneEnd_, Purpose::Idle);
  }
}

void LiveHost::holdReport() {
  keys_.clear();
  while (keys_.empty() && caughtStopSignal() == 0) {
    const double at = backend_->now();
    if (paintDue(at)) paintNow(at);
    backend_->waitInput(nextPhaseChange(at), Purpose::Idle);
  }
}

int LiveHost::finish(const Screen& screen, const Outcome& outcome, const Stop* stop) {
  const int status = exitStatus(outcome, stop);
  programShown_ = true;  // the run's last picture is the program's, whatever it drew
  const auto stoppedBy = [stop](StopReason reason) {
    return stop != nullptr && stop->reason == reason;
  };
  // A failed run writes nothing, nor does one ended by a bad key script; nothing more can be
  // shown after a close or a lost display.
  const bool failed = stoppedBy(StopReason::Failed) || stoppedBy(StopReason::Script);
  const bool gone = failed || stoppedBy(StopReason::Closed) || stoppedBy(StopReason::DisplayLost);
  const bool signalled = stoppedBy(StopReason::Signal) || caughtStopSignal() != 0;
  take(screen);
  if (!gone) {
    try {
      // The final picture, then the tone to its end and an error report until a key.
      const double at = backend_->now();
      if (paintDue(at)) paintNow(at);
      const bool toneLeft = toneEnd_ > at;
      bool reportHeld = false;
      if (!signalled) {
        playToneOut();
        reportHeld = settings_.holdsReport && !outcome.report.empty();
        if (reportHeld) holdReport();
      }
      // The picture a program ends on is shown for no time (as at the headless stop), however
      // long the display takes to close: the recording ends as it appears, unless a tone or a
      // report still holds it in view. When the program ended itself with a drawing call, that
      // is the moment the call handed it over: the time its drawing is paced (as the return to
      // the text screen) is no time the program's own last picture was shown.
      const bool endedByDrawing = stop == nullptr && handedOver_;
      if (!toneLeft && !reportHeld) recordingEnd_ = endedByDrawing ? *handedOver_ : at;
    } catch (const Stop&) {
      // Closed or lost while ending: what is shown stays as it is.
    }
  }
  if (failed) recorder_.reset();
  bool written = backend_->restore(screen, outcome, stop, status);
  // The first output that cannot be written is said in one line; nothing after it is put in
  // place (a full disk fails them all alike).
  if (!written) recorder_.reset();
  written = written && stopRecording();
  written = written && backend_->commit() && !recordFailed_;
  screen_ = nullptr;
  const bool keepsStatus = signalled || stoppedBy(StopReason::DisplayLost);
  return written || keepsStatus ? status : kExitUsage;
}

// ---- recording and messages ----

void LiveHost::say(std::string_view line) const {
  pc::say(line);
}

void LiveHost::record(const Picture& picture, double at) {
  if (recorder_ && programShown_) recorder_->show(picture, at);
}

void LiveHost::recordScreen(const Screen& screen, Phases phases, double at) {
  if (!recorder_ || !programShown_) return;
  renderPicture(screen, phases.blink, phases.cursor, recorded_);
  recorder_->show(recorded_, at);
}

bool LiveHost::startRecording(const std::string& path) {
  try {
    recorder_ = settings_.makeRecorder(path);
  } catch (const std::runtime_error& e) {
    say(e.what());
    recordFailed_ = true;
    return false;
  }
  // The first picture is what the display shows now: all of it is painted again.
  repaint();
  return true;
}

bool LiveHost::stopRecording() {
  if (!recorder_) return true;
  std::string error = recorder_->complete(recordingEnd_.value_or(backend_->now()));
  if (error.empty()) error = recorder_->commit();
  recorder_.reset();
  if (error.empty()) return true;
  say(error);
  recordFailed_ = true;
  return false;
}

std::unique_ptr<LiveHost> startLiveHost(std::unique_ptr<Backend> backend, LiveSettings settings,
                                        std::string& error) {
  try {
    return std::make_unique<LiveHost>(std::move(backend), std::move(settings));
  } catch (const std::runtime_error& e) {
    error = e.what();
    return nullptr;
  }
}

}  // namespace pc
