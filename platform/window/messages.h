#pragma once
// What the window host's lines on standard error name (they go through pc::say,
// kit/messages.h).
#include <string>

#include "kit/messages.h"

namespace platform::window {

// The displays the environment names, for a line saying none could be reached:
// `the X display ":99"`, `the Wayland display "wayland-0"`, both joined by "or", or
// "a display" when neither variable is set. Values are escaped.
std::string namedDisplays();

}  // namespace platform::window
