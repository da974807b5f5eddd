#include "platform/window/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kit/escaped.h"
#include "kit/options.h"

namespace platform {

namespace {

constexpr std::size_t kShownBytes = 60;    // of a bad line's text in its message
constexpr std::size_t kShownProblems = 5;  // bad lines reported one by one

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// `text` quoted for a message: escaped, and cut (at a character's start) when it is long.
std::string quoted(std::string_view text) {
  if (text.size() <= kShownBytes) return "'" + pc::escaped(text) + "'";
  std::size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + pc::escaped(text.substr(0, cut)) + "...'";
}

std::optional<bool> yesOrNo(std::string_view v) {
  auto is = [v](std::string_view word) {
    return std::equal(v.begin(), v.end(), word.begin(), word.end(), [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
  };
  if (is("yes") || is("true") || is("on") || is("1")) return true;
  if (is("no") || is("false") || is("off") || is("0")) return false;
  return std::nullopt;
}

// Reads `value` into the setting `name` of `s`; the problem, empty when it is taken.
std::string setValue(WindowSettings& s, std::string_view name, std::string_view value) {
  auto flag = [value, name](std::optional<bool>& into) -> std::string {
    into = yesOrNo(value);
    if (into) return "";
    return std::string(name) + " takes yes or no, not " + quoted(value);
  };
  if (name == "scale") {
    std::uint64_t n = 0;
    if (!pc::parseWholeNumber(value, 16, n) || n < 1) {
      return "scale takes a whole number 1..16, not " + quoted(value);
    }
    s.scale = static_cast<int>(n);
    return "";
  }
  if (name == "fullscreen") return flag(s.fullscreen);
  if (name == "mute") return flag(s.mute);
  if (name == "square-pixels") return flag(s.squarePixels);
  if (name == "speed") {
    s.speed = pc::parseSpeed(value);
    if (s.speed) return "";
    return "speed takes instant, period or a positive number, not " + quoted(value);
  }
  return "unknown setting " + quoted(name);
}

// The regular file at `path`, at most kMaxSettingsBytes of it; `report` gets what is wrong.
// No file there is no problem: `found` is false.
std::string readSettings(const std::string& path, bool& found, std::vector<std::string>& report) {
  found = false;
  // Without waiting: a FIFO or device in the file's place must not hold the start up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      report.push_back(pc::escaped(path) + ": cannot read: " + std::strerror(errno) +
                       "; the defaults are used");
    }
    return {};
  }
  found = true;
  std::string text;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    report.push_back(pc::escaped(path) + ": not a regular file; the defaults are used");
  } else {
    text.resize(kMaxSettingsBytes + 1);  // one byte more tells a file that is too long
    std::size_t got = 0;
    int error = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (error != 0) {
      report.push_back(pc::escaped(path) + ": cannot read: " + std::strerror(error) +
                       "; the defaults are used");
      text.clear();
    } else if (got > kMaxSettingsBytes) {
      // Only whole lines of the first 64 KiB count.
      text.resize(kMaxSettingsBytes);
      const std::size_t lastEnd = text.rfind('\n');
      text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
      report.push_back(pc::escaped(path) + ": longer than 64 KiB; the rest is ignored");
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

WindowSettings parseWindowSettings(std::string_view text, std::vector<SettingsProblem>& problems) {
  WindowSettings settings;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view whole = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    std::string_view line = whole.substr(0, whole.find('#'));  // a comment runs to the end
    line = trimmed(line);
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problems.push_back({number, "not a setting (name = value): " + quoted(trimmed(whole))});
      continue;
    }
    // A bad value leaves what an earlier line set.
    WindowSettings next = settings;
    std::string problem = setValue(next, trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
    if (problem.empty()) {
      settings = next;
    } else {
      problems.push_back({number, std::move(problem)});
    }
  }
  return settings;
}

std::string windowSettingsPath(std::string_view program) {
  std::string config;
  // Relative values are ignored, as the base directory rules say.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    config = std::string(home) + "/.config";
  } else {
    return {};
  }
  return config + "/" + std::string(program) + "/settings";
}

std::vector<std::string> applyWindowSettings(WindowOptions& options, const std::string& path,
                                             const std::set<std::string, std::less<>>& given) {
  std::vector<std::string> report;
  if (path.empty()) return report;
  bool found = false;
  const std::string text = readSettings(path, found, report);
  if (!found) return report;

  std::vector<SettingsProblem> problems;
  const WindowSettings s = parseWindowSettings(text, problems);
  for (std::size_t i = 0; i < problems.size() && i < kShownProblems; ++i) {
    report.push_back(pc::escaped(path) + ":" + std::to_string(problems[i].line) + ": " +
                     problems[i].what + "; line skipped");
  }
  if (problems.size() > kShownProblems) {
    report.push_back(pc::escaped(path) + ": " + std::to_string(problems.size() - kShownProblems) +
                     " more bad lines skipped");
  }

  // Each setting and the options that set it on the command line, which win over the file.
  auto unset = [&given](std::initializer_list<std::string_view> names) {
    return std::none_of(names.begin(), names.end(),
                        [&given](std::string_view n) { return given.contains(n); });
  };
  if (s.scale && unset({"--scale"})) options.scale = *s.scale;
  if (s.fullscreen && unset({"--fullscreen", "--windowed"})) options.fullscreen = *s.fullscreen;
  if (s.mute && unset({"--mute", "--sound"})) options.mute = *s.mute;
  if (s.squarePixels && unset({"--square-pixels", "--no-square-pixels"})) {
    options.squarePixels = *s.squarePixels;
  }
  if (s.speed && unset({"--speed"})) options.speed = *s.speed;
  return report;
}

}  // namespace platform
