#pragma once
// Files a user keeps for the programs: the one bounded reader of a small regular file, and
// where the user's configuration folder and home are, by one rule for the environment.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The bound on a file a user keeps for the programs (settings, user-dirs.dirs): only its first
// 64 KiB are read.
inline constexpr std::size_t kMaxUserFileBytes = 64 * 1024;

// The blanks around a word in a line of such a file: spaces, tabs, and the carriage return of
// a file written with CR LF line ends.
constexpr bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// `s` without the blanks at either end.
std::string_view trimmed(std::string_view s);

// What reading a small file found.
struct SmallFile {
  enum class State {
    Read,        // `text` is the file, or its whole lines up to the bound when it is longer
    Missing,     // nothing at the path (or a part of it is not a folder)
    NotRegular,  // a folder, FIFO, device or socket: not read
    Failed,      // opening or reading failed: `error` is the errno
  };
  State state = State::Missing;
  std::string text;
  bool cut = false;  // the file is longer than the bound: `text` ends at the last whole line
  int error = 0;
};

// Reads the regular file at `path`, at most `maxBytes` of it. Opened without waiting, so that a
// FIFO or device in the file's place cannot hold the caller up; a line the bound cuts through
// is left out rather than read cut.
SmallFile readSmallFile(const std::string& path, std::size_t maxBytes);

// An environment variable that names a folder: its value when it is set and absolute, as the
// base directory rules ask (a relative or empty value is ignored).
std::optional<std::string> absoluteFolderVariable(const char* name);

// The user's home ($HOME when absolute); unset otherwise.
std::optional<std::string> homeFolder();

// The user's configuration folder: $XDG_CONFIG_HOME when absolute, else ~/.config; unset when
// neither gives a place.
std::optional<std::string> configFolder();

}  // namespace pc
