#pragma once
// The window host: the program in a real SDL2 window with keyboard, sound and real time.
#include <memory>
#include <string>

#include "pc/host.h"

namespace platform {

struct WindowOptions {
  int scale = 0;  // integer scale; 0: the largest that fits the desktop
  bool fullscreen = false;
  bool squarePixels = false;  // no 4:3 stretch
};

// Opens the window titled `title`. Returns null and sets `error` (one line) when no display can
// be reached.
std::unique_ptr<pc::Host> makeWindowHost(const WindowOptions& options, const std::string& title,
                                         std::string& error);

}  // namespace platform
