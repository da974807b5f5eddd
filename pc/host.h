#pragma once
/// @file
/// The seam between the services and whatever shows the screen, takes keys, tells the time and
/// plays the tone. The services own the screen state and hand it to the host; a host never draws
/// and never knows which program runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/exit_status.h"
#include "pc/keys.h"
#include "pc/screen.h"

/// The machine model: the screen, the host interface, the clock, keys, code page 437.
namespace pc {

/// What a wait waits for.
enum class WaitFor {
  Key,   ///< a key poll or line input found nothing to read
  Tick,  ///< a clock read found the tick count unchanged
};

/// How a program ended, handed to the host when the run is over.
struct Outcome {
  std::optional<int> error;  ///< the execution error code, none after a normal end
  std::string report;        ///< the error report line, empty when none
};

/// Why a host ended the run before the program did.
enum class StopReason {
  Ticks,   ///< headless: the clock would pass the --ticks limit
  Keys,    ///< headless: the program waits for a key and the script is used up
  Limit,   ///< headless: 24 virtual hours have passed
  Closed,  ///< the window was closed
  Signal,  ///< SIGINT, SIGTERM or SIGHUP came
  Failed,  ///< the run cannot go on (out of memory, an internal fault): the host writes nothing
  DisplayLost,  ///< the window's display connection was lost
  Script,       ///< headless: the key script read during the run has a fault: nothing is written
};

/// The reason's name in outputs and messages: "ticks", "keys", "limit", "closed", "signal".
constexpr std::string_view stopReasonName(StopReason reason) {
  switch (reason) {
    case StopReason::Ticks:
      return "ticks";
    case StopReason::Keys:
      return "keys";
    case StopReason::Limit:
      return "limit";
    case StopReason::Closed:
      return "closed";
    case StopReason::Signal:
      return "signal";
    case StopReason::Failed:
      return "failed";
    case StopReason::DisplayLost:
      return "display";
    case StopReason::Script:
      return "script";
  }
  return "?";
}

/// Thrown by a host from any of its calls to end the run early. The runner catches it and calls
/// finish().
struct Stop {
  StopReason reason;  ///< why
  int signal = 0;     ///< the signal number when reason is Signal
};

/// The exit status of a run that ended this way (stop is null when the program ended itself):
/// 128 + N after signal N, kExitFailure after a failure, kExitDisplayLost after a lost display,
/// kExitUsage after a bad key script, 1 after an execution error, else 0.
constexpr int exitStatus(const Outcome& outcome, const Stop* stop = nullptr) {
  if (stop != nullptr && stop->reason == StopReason::Signal) return kExitSignalBase + stop->signal;
  if (stop != nullptr && stop->reason == StopReason::Failed) return kExitFailure;
  if (stop != nullptr && stop->reason == StopReason::DisplayLost) return kExitDisplayLost;
  if (stop != nullptr && stop->reason == StopReason::Script) return kExitUsage;
  return outcome.error ? kExitExecutionError : kExitOk;
}

/// The length of a tone that plays until another call replaces or stops it (the speaker left on
/// through its ports); a day, so that every host can count it.
inline constexpr double kToneUntilStopped = 86400;

/// A host: what shows the screen, takes the keys, tells the time and plays the tone for one
/// run of a program. The runner builds one from the command line (window, terminal, headless,
/// the page); the services call it, and a program never does.
class Host {
 public:
  virtual ~Host() = default;

  /// The screen changed, or the program is busy: show the screen if a refresh is due. Cheap when
  /// nothing is due; called after every visible change.
  virtual void update(const Screen& screen) = 0;
  /// The oldest key press not yet handed out, if any.
  virtual std::optional<KeyEvent> nextKey() = 0;
  /// PC timer ticks since midnight (pc::kTicksPerSecond, back to 0 at midnight).
  virtual std::uint32_t ticks() = 0;
  /// The program has nothing to do until a key arrives or the clock ticks: block until the next
  /// event or tick (the headless host moves its virtual clock on by one tick).
  virtual void wait(WaitFor what, const Screen& screen) = 0;
  /// Start a tone that plays in the background while the program goes on. A tone still playing
  /// is replaced; 0 seconds stops it. kToneUntilStopped: until the next call.
  virtual void startTone(double frequency, double seconds) = 0;
  /// The run is over: the program ended (stop is null) or the host stopped it. Shows or writes
  /// the final state and returns the process exit status: exitStatus(outcome, stop), or
  /// kExitUsage when an output could not be written (after one line on standard error).
  virtual int finish(const Screen& screen, const Outcome& outcome, const Stop* stop) = 0;
};

}  // namespace pc
