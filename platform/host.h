#pragma once
// The seam between the services and whatever shows the screen, takes keys, tells the time and
// plays the tone. The services own the screen state and hand it to the host; a host never draws
// and never knows which program runs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Everything a host needs to show the picture. Owned by the services, read by the host.
struct Screen {
  int mode = 0;  // 0 = the 80x25 text screen, 7 = 320x200, 12 = 640x480
  int columns = 80, rows = 25;
  int width = 0, height = 0;  // pixels of a graphics mode; 0 on the text screen
  int cellHeight = 16;        // pixel rows of a character cell: 16 (text, mode 12) or 8 (mode 7)
  // rows x columns, row-major. Text screen: each cell's character. Graphics modes: the character
  // the console last wrote into the cell since the last clearScreen, 0 where none.
  std::vector<std::uint8_t> chars;
  std::vector<std::uint8_t> attrs;   // rows x columns attribute bytes (text screen only)
  std::vector<std::uint8_t> pixels;  // width x height colour indices 0..15 (graphics modes)
  // 16 palette registers and the border register: the DAC register each colour index shows.
  std::array<std::uint8_t, 17> palette{};
  std::array<std::array<std::uint8_t, 3>, 256> dac{};  // red, green, blue, 0..63 each
  bool cursorShown = false;                            // only during line input
  int cursorRow = 1, cursorColumn = 1;                 // column 0: pending wrap
  std::uint64_t version = 0;                           // raised on every visible change
};

// One key press: character code (0 for keys without one) and PC scan code.
struct KeyEvent {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
};

enum class WaitFor {
  Key,   // a key poll or line input found nothing to read
  Tick,  // a clock read found the tick count unchanged
};

// How a program ended, handed to the host when the run is over.
struct Outcome {
  int status = 0;            // 0, or 1 after an execution error
  std::optional<int> error;  // the execution error code
  std::string report;        // the error report line, empty when none
};

// Thrown by a host from any of its calls to end the run early: the window was closed, a signal
// arrived, or a headless limit was reached. The runner catches it and calls finish().
struct Stop {
  std::string reason;  // "ticks", "keys", "limit", "closed", "signal"
  int signal = 0;      // the signal number when reason is "signal"
};

class Host {
 public:
  virtual ~Host() = default;

  // The screen changed, or the program is busy: show the screen if a refresh is due. Cheap when
  // nothing is due; called after every visible change.
  virtual void update(const Screen& screen) = 0;
  // The oldest key press not yet handed out, if any.
  virtual std::optional<KeyEvent> nextKey() = 0;
  // PC timer ticks since midnight (1193180 / 65536 per second, back to 0 at midnight).
  virtual std::uint32_t ticks() = 0;
  // The program has nothing to do until a key arrives or the clock ticks: block until the next
  // event or tick (the headless host moves its virtual clock on by one tick).
  virtual void wait(WaitFor what, const Screen& screen) = 0;
  // Start a tone that plays in the background while the program goes on.
  virtual void startTone(double frequency, double seconds) = 0;
  // The run is over: the program ended (stop is null) or the host stopped it. Shows or writes
  // the final state and returns the process exit status.
  virtual int finish(const Screen& screen, const Outcome& outcome, const Stop* stop) = 0;
};

}  // namespace platform
