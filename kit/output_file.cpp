#include "kit/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include "kit/escaped.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

// SIGPIPE and SIGXFSZ are ignored while one write runs, so that a closed pipe or a file size
// limit shows as a failed write (EPIPE, EFBIG) instead of killing the process.
class QuietWriteSignals {
 public:
  QuietWriteSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &pipe_);
    sigaction(SIGXFSZ, &ignore, &size_);
  }
  ~QuietWriteSignals() {
    sigaction(SIGPIPE, &pipe_, nullptr);
    sigaction(SIGXFSZ, &size_, nullptr);
  }
  QuietWriteSignals(const QuietWriteSignals&) = delete;
  QuietWriteSignals& operator=(const QuietWriteSignals&) = delete;

 private:
  struct sigaction pipe_ {
  }, size_{};
};

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::atomic<bool> gUnnamed{true};

// Temporary names beside a target: ".NAME.PID-COUNT-RANDOM.tmp".
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string temporaryPrefix(const std::string& path) {
  return "." + baseNameOf(path) + ".";
}

// The pid in `name` when it is one of our temporary names for the target whose prefix is
// `prefix`, else 0.
pid_t temporaryOwner(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) return 0;
  name.remove_prefix(prefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  // Three runs of digits joined by '-': the pid, the count, the random number.
  long long pid = 0;
  int part = 0;
  std::size_t digits = 0;
  for (char c : name) {
    if (c == '-') {
      if (digits == 0 || ++part > 2) return 0;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 10) return 0;
      if (part == 0) pid = pid * 10 + (c - '0');
    } else {
      return 0;
    }
  }
  if (part != 2 || digits == 0 || pid <= 0 || pid > INT32_MAX) return 0;
  return static_cast<pid_t>(pid);
}

// Removes the temporary files beside `path` that a process of ours left when it was killed:
// names of our pattern for this very target, regular files of this user, whose process is
// gone. A live process's file (or another user's) is left alone.
void removeStaleTemporaries(const std::string& path) {
  const std::string prefix = temporaryPrefix(path);
  DIR* directory = ::opendir(directoryOf(path).c_str());
  if (directory == nullptr) return;
  const int fd = ::dirfd(directory);
  while (const dirent* entry = ::readdir(directory)) {
    const pid_t owner = temporaryOwner(entry->d_name, prefix);
    if (owner == 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat file {};
    if (::fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(file.st_mode) || file.st_uid != ::geteuid()) continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(directory);
}

// A fresh temporary name beside `path`, unique to this process and attempt.
std::string temporaryName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  return directoryOf(path) + "/" + temporaryPrefix(path) + std::to_string(::getpid()) + "-" +
         std::to_string(counter++) + "-" + std::to_string(random() % 100000) +
         std::string(kTemporarySuffix);
}

// Gives the unnamed file `fd` the name `name`; false with errno set.
bool linkUnnamed(int fd, const std::string& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  // Without the capability AT_EMPTY_PATH needs, the file's entry under /proc does the same.
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::string problem(const std::string& path, const std::string& reason) {
  return "cannot write " + escaped(path) + ": " + reason;
}

// Writes all of `size` bytes to `fd`; the errno of the failure, or 0.
int writeAll(int fd, const void* data, std::size_t size) {
  QuietWriteSignals quiet;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::string checkOutputPath(const std::string& path) {
  if (path == kStandardOutputName) return "";
  if (path.empty()) return "an output needs a file name";
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) return problem(path, std::strerror(EISDIR));
    if (!S_ISREG(target.st_mode)) {
      return problem(path,
                     "it is not a regular file (a FIFO, socket or device); use - for "
                     "standard output");
    }
    if (::access(path.c_str(), W_OK) != 0) return problem(path, std::strerror(errno));
  } else if (errno != ENOENT) {
    return problem(path, std::strerror(errno));
  }
  const std::string directory = directoryOf(path);
  struct stat folder {};
  if (::stat(directory.c_str(), &folder) != 0) return problem(path, std::strerror(errno));
  if (!S_ISDIR(folder.st_mode)) return problem(path, std::strerror(ENOTDIR));
  if (::access(directory.c_str(), W_OK | X_OK) != 0) return problem(path, std::strerror(errno));
  return "";
}

bool sameOutputFile(const std::string& a, const std::string& b) {
  if (a == kStandardOutputName || b == kStandardOutputName) return a == b;
  struct stat first {
  }, second{};
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  std::error_code error;
  const fs::path left = fs::weakly_canonical(fs::absolute(a, error), error);
  if (error) return a == b;
  const fs::path right = fs::weakly_canonical(fs::absolute(b, error), error);
  if (error) return a == b;
  return left == right;
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
  discard();
}

void useUnnamedOutputFiles(bool unnamed) {
  gUnnamed = unnamed;
}

void OutputFile::discard() {
  if (toStandardOutput_) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty() && !committed_ && !unnamed_) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool OutputFile::open(std::string& error) {
  if (path_ == kStandardOutputName) {
    toStandardOutput_ = true;
    fd_ = STDOUT_FILENO;
    return true;
  }
  removeStaleTemporaries(path_);
  // A file that is replaced keeps its permissions.
  struct stat old {};
  const bool replaces = ::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  if (gUnnamed) {
    // A file without a name, which nothing can leave behind; it is named at commit. The name is
    // chosen now, so that committing needs no memory.
    const int fd = ::open(directoryOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      unnamed_ = true;
      temporary_ = temporaryName(path_);
      if (replaces) ::fchmod(fd_, old.st_mode & 07777);
      return true;
    }
    // The filesystem or kernel has no unnamed files: a named one, as below, whose error says
    // what is wrong if it fails as well.
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName(path_);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = std::move(name);
      if (replaces) ::fchmod(fd_, old.st_mode & 07777);
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = problem(path_, std::strerror(errno));
  return false;
}

bool OutputFile::write(const void* data, std::size_t size) {
  if (fd_ < 0 || writeError_ != 0) return false;
  writeError_ = writeAll(fd_, data, size);
  return writeError_ == 0;
}

bool OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (fd_ < 0 || writeError_ != 0) return false;
  if (toStandardOutput_) {
    writeError_ = ESPIPE;
    return false;
  }
  QuietWriteSignals quiet;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeError_ = n < 0 ? errno : EIO;
      return false;
    }
    bytes += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  int failure = fd_ < 0 ? EBADF : writeError_;
  if (toStandardOutput_) {
    if (failure != 0) error = problem("standard output", std::strerror(failure));
    committed_ = failure == 0;
    return committed_;
  }
  if (failure == 0 && ::fsync(fd_) != 0) failure = errno;
  if (failure == 0 && unnamed_) {
    // Named only for the moment before the rename; a name already taken gets another.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (linkUnnamed(fd_, temporary_)) {
        unnamed_ = false;
        break;
      }
      if (errno != EEXIST) break;
      temporary_ = temporaryName(path_);
    }
    if (unnamed_) failure = errno;
  }
  if (fd_ >= 0 && ::close(fd_) != 0 && failure == 0) failure = errno;
  fd_ = -1;
  if (failure == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    error = problem(path_, std::strerror(failure));
    discard();
    return false;
  }
  committed_ = true;
  // The rename itself lasts once the directory is synced; a failure here loses nothing.
  const int directory = ::open(directoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return true;
}

bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& error) {
  OutputFile file(path);
  if (!file.open(error)) return false;
  file.write(bytes.data(), bytes.size());
  return file.commit(error);
}

}  // namespace pc
