#pragma once
// The window host's lines on standard error. Each starts with the program's name, as every
// line the programs write there does, so that a line in a log says who wrote it.
#include <string>
#include <string_view>

namespace platform::window {

// The name the lines start with; until it is set, the process's own name.
void setMessageName(std::string_view name);

// Writes "NAME: line" and a line end to standard error.
void say(std::string_view line);

// The displays the environment names, for a line saying none could be reached:
// `the X display ":99"`, `the Wayland display "wayland-0"`, both joined by "or", or
// "a display" when neither variable is set. Values are escaped.
std::string namedDisplays();

}  // namespace platform::window
