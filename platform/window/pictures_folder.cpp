#include "platform/window/pictures_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "platform/window/environment.h"

namespace platform::window {

namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;
constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
constexpr std::string_view kHome = "$HOME";

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The folder one line names, when it is one of the forms taken.
std::optional<std::string> lineValue(std::string_view line, std::string_view home) {
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  if (!line.starts_with(kKey)) return std::nullopt;
  line.remove_prefix(kKey.size());
  if (line.empty() || line.front() != '"') return std::nullopt;
  line.remove_prefix(1);

  std::string value;
  bool homeRelative = false;
  if (line.starts_with(kHome)) {
    const std::string_view rest = line.substr(kHome.size());
    if (rest.empty() || (rest.front() != '/' && rest.front() != '"')) return std::nullopt;
    homeRelative = true;
    line = rest;
  }
  bool closed = false;
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      closed = true;
      ++i;
      break;
    }
    if (c == '\0' || c == '$' || c == '`') return std::nullopt;  // a shell would expand it
    if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      // In double quotes a backslash escapes only these; before anything else it stays.
      if (next != '"' && next != '\\' && next != '$' && next != '`') value += '\\';
      if (next == '\0') return std::nullopt;
      value += next;
      continue;
    }
    value += c;
  }
  if (!closed) return std::nullopt;
  // After the closing quote: nothing but blanks and a comment.
  for (; i < line.size() && blank(line[i]); ++i) {
  }
  if (i < line.size() && line[i] != '#') return std::nullopt;

  if (homeRelative) {
    if (home.empty() || home.front() != '/') return std::nullopt;
    value = std::string(home) + value;
  } else if (value.empty() || value.front() != '/') {
    return std::nullopt;
  }
  if (value.size() >= PATH_MAX) return std::nullopt;
  return value;
}

// The first kMaxFileBytes of the regular file at `path`; empty when it is no such file. Opened
// without waiting, so that a FIFO in its place cannot hold the window up.
std::string readSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string text;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    text.resize(kMaxFileBytes);
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  return text;
}

bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

std::optional<std::string> picturesDirInUserDirs(std::string_view text, std::string_view home) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (std::optional<std::string> value = lineValue(line, home)) found = std::move(value);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return found;
}

std::string picturesFolder() {
  if (const char* named = envValue("XDG_PICTURES_DIR"); named && *named == '/' && isFolder(named)) {
    return named;
  }
  const char* home = envValue("HOME");
  std::string config;
  if (const char* xdg = envValue("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else if (home) {
    config = std::string(home) + "/.config";
  }
  if (!config.empty()) {
    std::string text = readSmallFile(config + "/user-dirs.dirs");
    // A file larger than the bound: its last line, cut off, is left out.
    if (text.size() == kMaxFileBytes) text.erase(text.rfind('\n') + 1);
    if (std::optional<std::string> named = picturesDirInUserDirs(text, home ? home : "");
        named && isFolder(*named)) {
      return *named;
    }
  }
  if (home) {
    if (std::string pictures = std::string(home) + "/Pictures"; isFolder(pictures)) return pictures;
  }
  return ".";
}

}  // namespace platform::window
