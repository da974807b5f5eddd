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

// The line saying the scale asked for (`requested`) does not fit the `width` x `height` desktop
// and `fits` is used: by the option's name when the command line gave it, by the settings file
// and its line (`from`, "PATH:LINE", already escaped) when the file did.
std::string scaleDoesNotFit(int requested, int fits, int width, int height,
                            const std::string& from);

}  // namespace platform::window
