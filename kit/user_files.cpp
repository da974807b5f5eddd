/*
 * Reads small files whole or up to a bound, and finds folders from the environment.
 * readSmallFile() goes by the descriptor once the file is open, and reports its outcome in
 * SmallFile::state; configFolder() falls back on homeFolder(), both resting on the same check for
 * an absolute path.
 */
#include "kit/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace pc {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

SmallFile readSmallFile(const std::string& path, std::size_t maxBytes) {
  SmallFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    file.state = missing ? SmallFile::State::Missing : SmallFile::State::Failed;
    file.error = missing ? 0 : errno;
    return file;
  }
  struct stat status {};
  // Asked of the open descriptor, not the path, so the file checked is the one read.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    file.state = SmallFile::State::NotRegular;
    ::close(fd);
    return file;
  }
  std::string& text = file.text;
  text.resize(maxBytes + 1);  // one byte more tells a file that is too long
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) file.error = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  // A read error drops the part already read, so a caller does not take it for the whole file.
  if (file.error != 0) {
    file.state = SmallFile::State::Failed;
    text.clear();
    return file;
  }
  file.state = SmallFile::State::Read;
  if (got > maxBytes) {
    text.resize(maxBytes);
    // With a bound of 10, "a = 1\nbcdefgh" is first cut to "a = 1\nbcde" and then to "a = 1\n";
    // without a newline nothing is left.
    const std::size_t lastEnd = text.rfind('\n');
    text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    file.cut = true;
  }
  return file;
}

std::optional<std::string> absoluteFolderVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> homeFolder() {
  return absoluteFolderVariable("HOME");
}

std::optional<std::string> configFolder() {
  if (std::optional<std::string> config = absoluteFolderVariable("XDG_CONFIG_HOME")) {
    return config;
  }
  if (std::optional<std::string> home = homeFolder()) return *home + "/.config";
  return std::nullopt;
}

}  // namespace pc
