#pragma once
// The command-line options of a host. Each host describes its own options; the runner reads the
// command line against the options of every host, documents them in --help and hands each value
// to the host that owns it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/speed.h"

namespace pc {

struct CommandOption {
  std::string name;       // "--ticks"
  std::string valueName;  // "N" in the help; empty for an option without a value
  std::string help;       // the help text; each '\n' starts a further line
  // Checks the option's value (empty for an option without one) and stores it where the host
  // reads it. Returns the problem as one line, empty when the value is accepted.
  std::function<std::string(std::string_view value)> applyValue;
  // The option that undoes this one ("--windowed" for "--fullscreen"); the command line may not
  // give both. Empty when there is none.
  std::string opposite{};
  // The name under which the settings file sets this option ("fullscreen"); empty when the file
  // does not set it. For an option without a value the file says yes (this option) or no (its
  // opposite).
  std::string settingsKey{};
  // What the settings file's value must be, for the message about a bad one ("a whole number
  // 1..16"); an option without a value takes yes or no.
  std::string settingsTakes{};
};

struct HostOptions {
  std::string name;      // "window", "headless"
  std::string selector;  // the option that chooses the host; empty for the default host
  std::string heading;   // the help's paragraph above the options
  std::vector<CommandOption> options;
  std::string notes;  // help lines below the options
  // The program's settings file gives the host's options their defaults (kit/settings_file.h).
  bool settingsFile = false;
  // Checks the options together once the whole command line is read (outputs can be written,
  // no two name the same file). Returns the problem as one line, empty when there is none.
  std::function<std::string()> check;
};

// Reads a whole number 0..max in decimal digits; false when `text` is not one.
bool parseWholeNumber(std::string_view text, std::uint64_t max, std::uint64_t& value);

// --record FILE.gif, which several hosts offer: takes a file name ending in .gif (not standard
// output, since the recording's header is filled in at its end) into `path`.
CommandOption recordOption(std::string& path, std::string help);

// A yes/no option and its opposite: `name` sets `flag`, `opposite` clears it; the settings
// file sets it as `settingsKey` (none when empty).
std::vector<CommandOption> flagOptions(std::string name, std::string help, std::string opposite,
                                       std::string oppositeHelp, std::string settingsKey,
                                       bool& flag);

// --speed SPEED, which every host takes: the pace of drawing into `speed`, unchanged when the
// value is refused. The settings file sets it as "speed".
CommandOption speedOption(std::optional<Speed>& speed);

// The problem line for a value an option does not take.
std::string badOptionValue(std::string_view option, std::string_view value,
                           std::string_view expected);

}  // namespace pc
