#pragma once
// The host loop every host shares, written once over a backend that knows only its own clock,
// input, display and speaker.
//
// The core keeps what the display shows and what is still to be shown, decides when a paint is
// due (changes pending and the refresh deadline reached, a blink or cursor phase ended), paces
// drawing by the period PC's cost at the chosen speed (a key that waits for the program drops the
// pace until the program has taken it, so a key ends a long drawing at once), runs the waits
// for a key or a clock tick, queues the keys, records what was shown and ends the run in one
// order. Every wait sleeps in
// one call of the backend until the next thing that is due: a key, the tick the program waits
// for, a blink or cursor phase, the end of a paced drawing step, or the refresh of a picture
// with changes pending.
//
// A backend supplies: a monotonic clock (seconds since the start), a wait for input until a
// deadline, a paint of the changed areas, a tone, and a restore at the end. The real-time
// backends (window, terminal, page) use a real clock; the headless backend a virtual one that
// its wait moves on.
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/recorder.h"
#include "kit/speed.h"
#include "kit/stop_signals.h"
#include "pc/host.h"
#include "pc/render.h"

namespace pc {

inline constexpr double kNever = std::numeric_limits<double>::infinity();

// The key presses taken from the input and not yet handed to the program. Bounded, as the PC's
// keyboard buffer: a key beyond it is dropped.
class KeyQueue {
 public:
  static constexpr std::size_t kLimit = 64;  // far more than the programs' own type-ahead

  // False, and the key dropped, when the queue is full.
  bool push(KeyEvent key);
  std::optional<KeyEvent> pop();
  bool empty() const { return keys_.empty(); }
  bool full() const { return keys_.size() >= kLimit; }
  void clear() { keys_.clear(); }

 private:
  std::deque<KeyEvent> keys_;
};

// How the picture looks at a moment: the phase of blinking characters and of the cursor.
struct Phases {
  bool blink = true;   // blinking characters in their visible phase
  bool cursor = true;  // the cursor in its visible phase (drawn only where the screen shows it)
};
Phases phasesAt(double seconds);

// What the core waits for when it asks the backend for input.
enum class Purpose {
  Key,      // the program waits for a key
  Tick,     // the program waits for the clock to tick
  Drawing,  // paced drawing waits for real time to catch up
  Idle,     // not a wait of the program: the input taken before a refresh, the tone playing
            // out at the end, an error report held on screen
};

class LiveHost;

class Backend {
 public:
  virtual ~Backend() = default;

  // Seconds since the start of the run; never decreasing.
  virtual double now() = 0;
  // PC timer ticks since midnight at `at` (a time of now()'s clock), and when the tick after
  // it starts. By default from the local time of day at the start (startOfDay_).
  virtual std::uint32_t ticksAt(double at);
  virtual double nextTickAt(double at);

  // Takes the input that arrived (keys into host().keys()), waiting for it until `deadline`
  // on now()'s clock (kNever: no deadline; one that has passed: only what is there). May
  // return before the deadline. Throws Stop when the run must end (closed, connection lost).
  virtual void waitInput(double deadline, Purpose purpose) = 0;
  // Shows `screen` as it looks in `phases` at `at`; `changed` holds what changed on it since
  // the previous paint (everything at the first paint and after LiveHost::repaint). False when
  // the display took nothing this time (busy): the changes stay pending for the next paint.
  virtual bool paint(const Screen& screen, const Changes& changed, Phases phases, double at) = 0;
  // When the next paint may follow one made at `at` (asked after the paint).
  virtual double refreshAfter(double at) = 0;
  // Starts the tone, replacing one still playing; 0 seconds stops it. The core keeps its length
  // for the end of the run.
  virtual void tone(double frequency, double seconds) = 0;
  // The run is over (status: what exitStatus says): give back what the host took, show or
  // write the final state. False, after one line through LiveHost::say, when an output could
  // not be written.
  virtual bool restore(const Screen& screen, const Outcome& outcome, const Stop* stop,
                       int status) = 0;
  // Puts in place the outputs restore() made, once the recording is complete too; false,
  // after one line, when one could not be.
  virtual bool commit() { return true; }

 protected:
  LiveHost& host() { return *host_; }
  bool attached() const { return host_ != nullptr; }
  double startOfDay_ = 0;  // seconds past local midnight when now() was 0

 private:
  friend class LiveHost;
  LiveHost* host_ = nullptr;
};

struct LiveSettings {
  std::string programName = "program";  // the first word of every message line
  Speed speed = Speed::instant();
  // Paced drawing this far ahead of the clock sleeps: fewer, longer sleeps, each still far
  // shorter than what a viewer notices.
  double paceSlack = 0.002;
  bool drawsCursorPhases = true;  // the backend blinks the cursor by painting (else its display)
  bool toneTakesTime = true;      // the end of the run waits for the tone to play out
  bool holdsReport = false;       // an error report stays shown until a key or the close
  std::string recordPath;         // record from the start; empty: not
  // Makes a recorder for a path; throws std::runtime_error (one line) when it cannot.
  std::function<std::unique_ptr<Recorder>(const std::string& path)> makeRecorder;
};

class LiveHost final : public Host {
 public:
  // Starts the recording of settings.recordPath; throws std::runtime_error (one line) when it
  // cannot.
  LiveHost(std::unique_ptr<Backend> backend, LiveSettings settings);
  ~LiveHost() override;
  LiveHost(const LiveHost&) = delete;
  LiveHost& operator=(const LiveHost&) = delete;

  void update(const Screen& screen) override;
  std::optional<KeyEvent> nextKey() override;
  std::uint32_t ticks() override;
  void wait(WaitFor what, const Screen& screen) override;
  void startTone(double frequency, double seconds) override;
  int finish(const Screen& screen, const Outcome& outcome, const Stop* stop) override;

  // ---- for the backend ----
  KeyQueue& keys() { return keys_; }
  // What the display showed is gone (exposed, resized, reset): the next paint is of everything.
  void repaint();
  // One line on standard error, after the program's name: "NAME: line".
  void say(std::string_view line) const;
  // The screen of the latest call that was handed one; null before.
  const Screen* screen() const { return screen_; }
  // The program's waits so far.
  std::uint64_t waits() const { return waits_; }

  bool recording() const { return recorder_ != nullptr; }
  // Hands what the display shows from `at` to the recording.
  void record(const Picture& picture, double at);
  // The same for the picture of `screen` in `phases`, for a display that shows no PC picture.
  void recordScreen(const Screen& screen, Phases phases, double at);
  // Starts recording into `path` with what the display shows now as the first picture; false,
  // after a message, when it cannot.
  bool startRecording(const std::string& path);
  // Completes the recording; false, after a message, when it could not be written.
  bool stopRecording();

 private:
  // Takes what the call handed over: the screen's changes into the pending area.
  void take(const Screen& screen);
  // Takes the waiting input; paints if a refresh is due and the picture must change.
  void refreshIfDue(double at);
  bool paintDue(double at);
  void paintNow(double at);
  // The moment after `at` when a phase the display shows ends (kNever when none).
  double nextPhaseChange(double at);
  bool showsBlink();
  bool cursorPhasesShown() const;
  // Lets the clock catch up with drawing that took `busySeconds` on the period PC, unless a
  // key waits for the program.
  void pace(double busySeconds);
  // Waits until the tone has been heard; a stop ends the wait.
  void playToneOut();
  // Keeps an error report shown until a key, the close or a signal.
  void holdReport();

  StopSignals signals_;  // SIGINT, SIGTERM and SIGHUP end the run at the next call
  std::unique_ptr<Backend> backend_;
  LiveSettings settings_;
  KeyQueue keys_;
  const Screen* screen_ = nullptr;
  // The program has drawn since its start, or waits: what a display shows before that is the
  // blank screen the run starts on, shown for a program slow to begin but never recorded (a
  // recording's size is that of its first picture).
  bool programShown_ = false;

  // What the display shows, and what changed since.
  Changes pending_;
  bool valid_ = false;  // the display shows the latest paint
  Phases shownPhases_;
  bool shownCursor_ = false;  // the latest paint showed the cursor, in shownCursorCell_
  Rect shownCursorCell_;
  std::uint64_t blinkCheckedVersion_ = ~std::uint64_t{0};
  bool hasBlink_ = false;
  double nextRefresh_ = 0;  // when a drawing call next takes the input and paints
  double paintReady_ = 0;   // when the display takes the next paint

  double paced_ = 0;                        // where the paced drawing has got to
  std::optional<std::uint32_t> lastTicks_;  // the latest tick count handed to the program
  bool clockRead_ = false;                  // the program read the clock since its last wait
  std::uint64_t waits_ = 0;
  double toneEnd_ = 0;

  std::unique_ptr<Recorder> recorder_;
  bool recordFailed_ = false;           // a recording could not be started or written
  std::optional<double> recordingEnd_;  // when the run's last picture appeared, once it ended
  std::optional<double> handedOver_;    // when the latest call, if a drawing one, was made
  Picture recorded_;                    // scratch for recordScreen
};

// The live host over `backend`, or null with `error` saying why when it cannot start (the
// recording asked for cannot be made).
std::unique_ptr<LiveHost> startLiveHost(std::unique_ptr<Backend> backend, LiveSettings settings,
                                        std::string& error);

}  // namespace pc
