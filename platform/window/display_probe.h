#pragma once
// The X library waits without limit for a display server's first answer, and no stop signal
// ends that wait: a DISPLAY that accepts connections and never answers would hold the program
// for good. The probe opens and closes one connection on a thread of its own, so that the wait
// can be abandoned, before SDL opens the display itself.
#include <chrono>

namespace platform::window {

enum class ProbeAnswer {
  Answered,  // the server answered (a refusal too: SDL then says why), or no X display applies
  Silent,    // no answer within the limit
  Stopped,   // a stop signal came first
};

// Probes the X display named `display` (DISPLAY's value), waiting at most `limit`.
ProbeAnswer probeDisplay(const char* display, std::chrono::milliseconds limit);

}  // namespace platform::window
