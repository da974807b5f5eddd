#pragma once
// The --keys script: the key presses a headless run types, with the pauses between them.
//
// Each character is one key press (character code and US-layout PC scan code); characters
// outside ASCII are taken as code page 437 characters with scan code 0. Braces name keys
// without a printable character ({Enter}, {Left}, {F1}, ...), `{{` is a `{`, and `{wait N}`
// lets N more ticks pass before the next key, or before the script is used up when no key
// follows. The script is read lazily, from its text or from a file in pieces, so its memory
// does not grow with its length, the waits or the number of keys. A file is read from its
// descriptor as the keys are asked for, so a pipe or device is never held or copied.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/host.h"

namespace platform {

struct ScriptKey {
  pc::KeyEvent key;
  std::uint64_t extraTicks = 0;  // the {wait N} ticks before this key (saturating)
};

class KeyScript {
 public:
  // The first fault of `script` as one line, empty when the script is valid.
  static std::string check(std::string_view script);
  // The same for a script read from `file` (from its current position to its end); a read
  // error is a fault too. The file is read in pieces and left at its end.
  static std::string check(std::FILE* file);

  // `script` must be valid (see check); an invalid one throws std::invalid_argument.
  explicit KeyScript(std::string script);
  // Reads the script from `file` as the keys are asked for, checked as it goes: the first
  // fault ends the script there, and fault() then says what it was, after `faultPrefix`.
  // While no byte is ready, a stop signal that comes throws pc::Stop (see kit/stop_signals.h).
  explicit KeyScript(std::shared_ptr<std::FILE> file, std::string faultPrefix = {});

  // The next key press, or nothing when the script is used up or has a fault.
  std::optional<ScriptKey> next();
  // Once next() has given nothing: the {wait N} ticks after the last key (saturating), or
  // before the fault.
  std::uint64_t finalWait() const { return finalWait_; }
  // Once next() has given nothing: the fault that ended the script as one line, empty when
  // the script was used up.
  const std::string& fault() const { return fault_; }

 private:
  // The script's bytes, held whole or read from a file a piece at a time.
  struct Reader {
    std::string buffer;
    std::size_t position = 0;         // in buffer
    std::uint64_t consumed = 0;       // bytes dropped from the front of buffer
    std::shared_ptr<std::FILE> file;  // read through its descriptor, never through stdio
    bool atEnd = true;                // no more bytes to read into buffer
    int readError = 0;

    // Makes `count` bytes available from position, as far as the script has them.
    void require(std::size_t count);
  };

  enum class Token { Key, Wait, End, Fault };
  static Token readToken(Reader& in, pc::KeyEvent& key, std::uint64_t& ticks, std::string& error);
  static std::string checkAll(Reader& in);

  Reader reader_;
  std::string faultPrefix_, fault_;
  std::uint64_t finalWait_ = 0;
  bool ended_ = false;
};

}  // namespace platform
