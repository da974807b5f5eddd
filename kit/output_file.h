#pragma once
// Output files that are never left half-written. Each output is written to a new temporary file
// in the target's directory, synced, then renamed over the target, so the target holds either
// its old content or the whole new one. On any failure the temporary file is removed and an
// existing target stays as it was. Where the filesystem allows, the temporary file has no name
// until the commit links it beside the target for the rename, so a killed process leaves
// nothing; elsewhere it is a hidden ".NAME.PID-N-R.tmp", and making an output first removes
// such files of the same target left by processes of this user that are no longer alive. SIGPIPE
// and SIGXFSZ during a write fail that write instead of ending the process. The name "-" stands for
// standard output, which is written directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

inline constexpr std::string_view kStandardOutputName = "-";

// Checks before a run that `path` can be made an output: its directory exists and may be
// written, and it is not a directory, FIFO, socket or device. Returns the problem as one line
// ("cannot write PATH: reason"), empty when the output can be written.
std::string checkOutputPath(const std::string& path);

// Whether two output names mean the same file: the same device and inode when both exist, the
// same resolved path otherwise.
bool sameOutputFile(const std::string& a, const std::string& b);

// An output made piece by piece; nothing is visible under its name until commit() succeeds.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file. False (and `error` set) when it cannot be made.
  bool open(std::string& error);
  // Appends bytes. False after the first failure; commit() then reports it.
  bool write(const void* data, std::size_t size);
  // Overwrites bytes already written, at `offset` from the start (a header whose contents are
  // known only at the end). Not for standard output. False after any failure, as write().
  bool writeAt(std::uint64_t offset, const void* data, std::size_t size);
  // Syncs the file and renames it over the target. False (and `error` set) on any failure of
  // this or an earlier write; the target is then unchanged.
  bool commit(std::string& error);

 private:
  void discard();

  std::string path_, temporary_;
  int fd_ = -1;
  int writeError_ = 0;  // errno of the first failed write
  bool toStandardOutput_ = false, committed_ = false;
  bool unnamed_ = false;  // the file has no name yet; temporary_ is the one it gets at commit
};

// Whether outputs start as unnamed files where the filesystem allows (the default). Tests turn
// it off to exercise the named temporary files other filesystems get.
void useUnnamedOutputFiles(bool unnamed);

// Writes `bytes` as the whole new content of `path` as OutputFile does. On failure `error`
// holds one line: "cannot write PATH: reason".
bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace pc
