#pragma once
// The window host's options: what it reads from the command line and documents in --help.
#include <string>

#include "kit/options.h"
#include "kit/speed.h"

namespace platform {

struct WindowOptions {
  int scale = 0;  // integer scale; 0: the largest that fits the desktop
  bool fullscreen = false;
  bool squarePixels = false;              // no 4:3 stretch
  bool mute = false;                      // no sound: the audio device is never opened
  pc::Speed speed = pc::Speed::period();  // the pace of the program's drawing
  std::string recordPath{};  // record from the start into this GIF; empty: not from the start
  // Where the settings file set the scale ("PATH:LINE", escaped) for its messages; empty when
  // the command line gave it or nothing did.
  std::string scaleFrom{};
};

// The window options, filling `options` as the command line (and before it the settings file)
// is read.
pc::HostOptions windowHostOptions(WindowOptions& options);

}  // namespace platform
