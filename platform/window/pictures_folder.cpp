/*
 * Finds an existing folder by trying the environment variable, then the user-dirs.dirs text, then
 * ~/Pictures, moving on when a candidate is not a directory. picturesDirInUserDirs() cuts the text
 * into lines and lineValue() parses each one without running a shell. Parsing never looks at the
 * disk, so a later well-formed line replaces an earlier one even if its folder does not exist.
 */
#include "platform/window/pictures_folder.h"

#include <climits>
#include <filesystem>

#include "kit/user_files.h"

namespace platform::window {

namespace {

constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
constexpr std::string_view kHome = "$HOME";

// The folder one line names, when it is one of the forms taken.
std::optional<std::string> lineValue(std::string_view line, std::string_view home) {
  while (!line.empty() && pc::isBlank(line.front())) line.remove_prefix(1);
  if (!line.starts_with(kKey)) return std::nullopt;
  line.remove_prefix(kKey.size());
  if (line.empty() || line.front() != '"') return std::nullopt;
  line.remove_prefix(1);

  std::string value;
  bool homeRelative = false;
  if (line.starts_with(kHome)) {
    const std::string_view rest = line.substr(kHome.size());
    // $HOMEX would be another variable, so only a slash or the closing quote may follow. With home
    // /home/a, "$HOME/Bilder" leaves "/Bilder" here and becomes /home/a/Bilder below.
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
      // Taking the next character here lets an escaped quote, dollar or backquote past the tests
      // above: \" gives a quote, while \n keeps both characters.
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
  for (; i < line.size() && pc::isBlank(line[i]); ++i) {
  }
  if (i < line.size() && line[i] != '#') return std::nullopt;

  if (homeRelative) {
    if (home.empty() || home.front() != '/') return std::nullopt;
    value = std::string(home) + value;
  } else if (value.empty() || value.front() != '/') {
    return std::nullopt;
  }
  // PATH_MAX counts the terminating null, so a path of exactly that length is already too long.
  if (value.size() >= PATH_MAX) return std::nullopt;
  return value;
}

bool isFolder(const std::string& path) {
  // With an error code, a path that cannot be examined counts as no folder instead of throwing.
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
    // The last line may lack a newline; npos + 1 wraps to 0, so without this break nothing would
    // be removed and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return found;
}

std::optional<std::string> picturesFolder() {
  if (std::optional<std::string> named = pc::absoluteFolderVariable("XDG_PICTURES_DIR");
      named && isFolder(*named)) {
    return *named;
  }
  const std::optional<std::string> home = pc::homeFolder();
  if (const std::optional<std::string> config = pc::configFolder()) {
    const pc::SmallFile file =
        pc::readSmallFile(*config + "/user-dirs.dirs", pc::kMaxUserFileBytes);
    if (std::optional<std::string> named = picturesDirInUserDirs(file.text, home.value_or(""));
        named && isFolder(*named)) {
      return *named;
    }
  }
  // Never the current folder (a clone of a project, say): ~/Pictures, made when missing.
  if (!home) return std::nullopt;
  const std::string pictures = *home + "/Pictures";
  std::error_code error;
  // Makes only the last level, never a missing home folder. The outcome is left to the check
  // below, which also accepts a folder that was already there.
  std::filesystem::create_directory(pictures, error);
  if (!isFolder(pictures)) return std::nullopt;
  return pictures;
}

}  // namespace platform::window
