#pragma once
// The program's settings file: a small text file of `name = value` lines that gives a host's
// options their defaults, below what the command line says. The names and what they set come
// from the options themselves (CommandOption::settingsKey), so each option is described once.
//
//   # a comment; blank lines are skipped
//   scale = 3            (an option with a value: as the command line takes it)
//   fullscreen = yes     (an option without one: yes/no, true/false, on/off, 1/0; no gives
//                         its opposite)
//
// A line that is none of these is reported and skipped; a name given again takes the later
// value. The file lives at <configuration folder>/<program>/settings and is read only when it
// is a regular file, at most its first 64 KiB, without waiting on whatever else may stand at
// that path.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/options.h"

namespace pc {

// A line the file's reader skipped: its number (from 1) and what is wrong, with the line's
// text escaped and cut to a readable length.
struct SettingsProblem {
  std::size_t line;
  std::string what;
};

// For each setting a file set: its key and where, the line that set it last (a number from 1
// for applySettings, "PATH:LINE" with the path escaped for applySettingsFile), so that later
// messages about the value can name that line.
template <typename Where>
using SettingsOrigins = std::map<std::string, Where, std::less<>>;

// Applies the settings in `text` to the options among `options` that have a settings key (an
// option's opposite is found by name among them); the problems of the lines it skipped go to
// `problems`, the lines it took to `origins` when given. A bad value leaves what an earlier
// line set.
void applySettings(std::string_view text, const std::vector<const CommandOption*>& options,
                   std::vector<SettingsProblem>& problems,
                   SettingsOrigins<std::size_t>* origins = nullptr);

// Where `program`'s settings file is; empty when there is no configuration folder.
std::string settingsPath(std::string_view program);

// Reads the settings file at `path` (none there: nothing set) and applies it to `options`.
// Returns the lines to report (without the program's name), at most a few for the bad lines
// and one for the rest; `origins`, when given, receives where each setting taken was set.
std::vector<std::string> applySettingsFile(const std::string& path,
                                           const std::vector<const CommandOption*>& options,
                                           SettingsOrigins<std::string>* origins = nullptr);

// The help's lines about the settings file of `program` for the settings keys of `options`.
std::string settingsHelp(std::string_view program,
                         const std::vector<const CommandOption*>& options);

}  // namespace pc
