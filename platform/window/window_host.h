#pragma once
// The window host: the program in a real SDL2 window with keyboard, sound and real time.
#include <memory>
#include <string>

#include "pc/host.h"
#include "platform/window/window_options.h"

namespace platform {

// Opens the window titled `title`. Returns null and sets `error` (one line) when no display can
// be reached.
std::unique_ptr<pc::Host> makeWindowHost(const WindowOptions& options, const std::string& title,
                                         std::string& error);

}  // namespace platform
