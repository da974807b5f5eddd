#pragma once
// The window's saved settings: a small text file of `name = value` lines that gives the window
// options their defaults, below what the command line says.
//
//   # a comment; blank lines are skipped
//   scale = 3            (1..16)
//   fullscreen = yes     (yes/no, true/false, on/off)
//   mute = no
//   square-pixels = no
//   speed = period       (as --speed takes it)
//
// A line that is none of these is reported and skipped; a name given again takes the later
// value. The file lives at $XDG_CONFIG_HOME/<program>/settings (an absolute XDG_CONFIG_HOME;
// else ~/.config/<program>/settings) and is read only when it is a regular file, at most its
// first 64 KiB, without waiting on whatever else may stand at that path.
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/speed.h"
#include "platform/window/window_options.h"

namespace platform {

// What the file sets; unset: the file does not say.
struct WindowSettings {
  std::optional<int> scale;
  std::optional<bool> fullscreen;
  std::optional<bool> mute;
  std::optional<bool> squarePixels;
  std::optional<pc::Speed> speed;
};

// A line the file's reader skipped: its number (from 1) and what is wrong, with the line's
// text escaped and cut to a readable length.
struct SettingsProblem {
  std::size_t line;
  std::string what;
};

inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// The settings in `text`, the problems of the lines it skipped in `problems`.
WindowSettings parseWindowSettings(std::string_view text, std::vector<SettingsProblem>& problems);

// Where `program`'s settings file is; empty when neither XDG_CONFIG_HOME nor HOME gives a place.
std::string windowSettingsPath(std::string_view program);

// Reads the settings file at `path` (none there: nothing set) and puts what it sets into
// `options`, except for what the command line gave: `given` holds the options named on it
// ("--scale", "--windowed", "--speed", ...). Returns the lines to report (without the program's
// name), at most a few for the bad lines and one for the rest.
std::vector<std::string> applyWindowSettings(WindowOptions& options, const std::string& path,
                                             const std::set<std::string, std::less<>>& given);

}  // namespace platform
