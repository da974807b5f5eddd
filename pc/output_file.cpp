/*
 * Writes an output to a hidden temporary file beside its target and renames it into place on
 * commit, so a failed run leaves an older file as it was. The order is open, then write or
 * writeAt, then commit; destroying the object without a commit removes the temporary file. The
 * first write error is kept, refuses later writes and makes commit fail. Standard output takes the
 * same calls but has no temporary file, so bytes already sent stay sent.
 */
#include "pc/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "pc/escaped.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

// SIGPIPE and SIGXFSZ are ignored while one write runs, so that a closed pipe or a file size
// limit shows as a failed write (EPIPE, EFBIG) instead of killing the process.
class QuietWriteSignals {
 public:
  // Signal actions belong to the whole process, so the previous ones are saved here and put back
  // by the destructor.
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
  // "out.txt" gives ".", "/out.txt" gives "/" and "a/b.txt" gives "a".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string problem(const std::string& path, const std::string& reason) {
  return "cannot write " + escaped(path) + ": " + reason;
}

// Writes all of `size` bytes to `fd`; the errno of the failure, or 0.
int writeAll(int fd, const void* data, std::size_t size) {
  QuietWriteSignals quiet;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was taken.
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The value is copied before `quiet` is destroyed, so restoring the signals can't change it.
      return errno;
    }
    // Without this, a write that takes nothing would loop forever.
    if (n == 0) return EIO;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

// Returns the message, or an empty string when the path passes. Nothing is created here, so open
// can still fail later.
std::string checkOutputPath(const std::string& path) {
  if (path == kStandardOutputName) return "";
  if (path.empty()) return "an output needs a file name";
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) return problem(path, std::strerror(EISDIR));
    // The rename in commit would put a regular file in place of the FIFO or device.
    if (!S_ISREG(target.st_mode)) {
      return problem(path,
                     "it is not a regular file (a FIFO, socket or device); use - for "
                     "standard output");
    }
    // Renaming needs no write permission on the target itself, so this check is what refuses a
    // read-only file.
    if (::access(path.c_str(), W_OK) != 0) return problem(path, std::strerror(errno));
  } else if (errno != ENOENT) {
    return problem(path, std::strerror(errno));
  }
  const std::string directory = directoryOf(path);
  struct stat folder {};
  if (::stat(directory.c_str(), &folder) != 0) return problem(path, std::strerror(errno));
  if (!S_ISDIR(folder.st_mode)) return problem(path, std::strerror(ENOTDIR));
  // Creating and renaming entries takes both write and search permission on the directory.
  if (::access(directory.c_str(), W_OK | X_OK) != 0) return problem(path, std::strerror(errno));
  return "";
}

bool sameOutputFile(const std::string& a, const std::string& b) {
  if (a == kStandardOutputName || b == kStandardOutputName) return a == b;
  struct stat first {
  }, second{};
  // Device and inode match even when the names differ, as with hard or symbolic links.
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  // At least one file can't be examined, perhaps because it doesn't exist yet, so the resolved
  // paths are compared: "out.txt" and "./out.txt" are equal.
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

void OutputFile::discard() {
  // Standard output isn't ours to close.
  if (toStandardOutput_) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool OutputFile::open(std::string& error) {
  if (path_ == kStandardOutputName) {
    toStandardOutput_ = true;
    fd_ = STDOUT_FILENO;
    return true;
  }
  // A name of our own beside the target: hidden, unique to this process and attempt.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  // Staying in the target's directory keeps both names on one file system, which rename requires.
  const std::string stem = directoryOf(path_) + "/." + baseNameOf(path_) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                       std::to_string(random() % 100000) + ".tmp";
    // O_EXCL makes an existing name fail with EEXIST instead of being opened; the umask still
    // narrows 0666.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = std::move(name);
      // A file that is replaced keeps its permissions.
      struct stat old {};
      if (::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd_, old.st_mode & 07777);
      }
      return true;
    }
    // Only a name clash can be cured by another name.
    if (errno != EEXIST) break;
  }
  error = problem(path_, std::strerror(errno));
  return false;
}

bool OutputFile::write(const void* data, std::size_t size) {
  // Refusing writes after a failure keeps a file with a gap from being committed.
  if (fd_ < 0 || writeError_ != 0) return false;
  writeError_ = writeAll(fd_, data, size);
  return writeError_ == 0;
}

bool OutputFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (fd_ < 0 || writeError_ != 0) return false;
  if (toStandardOutput_) {
    // The error sticks, so commit fails too.
    writeError_ = ESPIPE;
    return false;
  }
  QuietWriteSignals quiet;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite leaves the file position alone, so a later write continues where the last write
    // ended.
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
  // EBADF covers a file that was never opened or is already closed.
  int failure = fd_ < 0 ? EBADF : writeError_;
  if (toStandardOutput_) {
    if (failure != 0) error = problem("standard output", std::strerror(failure));
    committed_ = failure == 0;
    return committed_;
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  if (failure == 0 && ::fsync(fd_) != 0) failure = errno;
  // Closing can report a late write error; an earlier failure takes precedence.
  if (fd_ >= 0 && ::close(fd_) != 0 && failure == 0) failure = errno;
  // Cleared even when close failed, so discard won't close a number that may since have been
  // reused.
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
  // The result can be ignored because commit reports the kept error.
  file.write(bytes.data(), bytes.size());
  return file.commit(error);
}

}  // namespace pc
