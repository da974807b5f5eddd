#pragma once
// The window host lives in a module of its own (SDL and the display libraries with it), loaded
// only when a window is asked for, so that headless and terminal runs never load them.
#include <memory>
#include <string>

#include "pc/host.h"
#include "platform/window/window_options.h"

namespace platform {

// Loads the window module and opens the window titled `title`. Returns null and sets `error`
// (one line) when the module cannot be loaded or no display can be reached.
std::unique_ptr<pc::Host> loadWindowHost(const WindowOptions& options, const std::string& title,
                                         std::string& error);

// The module's entry point, by this name: the window host, or null with `error` set.
extern "C" using WindowHostEntry =
    pc::Host * (const WindowOptions& options, const std::string& title, std::string& error);
inline constexpr const char* kWindowHostEntry = "pcscreens_make_window_host";

}  // namespace platform
