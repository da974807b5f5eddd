#pragma once
// The --keys script: the key presses a headless run types, with the pauses between them.
//
// Each character is one key press (character code and US-layout PC scan code); characters
// outside ASCII are taken as code page 437 characters with scan code 0. Braces name keys
// without a printable character ({Enter}, {Left}, {F1}, ...), `{{` is a `{`, and `{wait N}`
// lets N more ticks pass before the next key. The script is read lazily from its text, so its
// memory does not grow with the waits or the number of keys.
#include <cstdint>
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

  // `script` must be valid (see check); an invalid one throws std::invalid_argument.
  explicit KeyScript(std::string script);

  // The next key press, or nothing when the script is used up (trailing waits are dropped).
  std::optional<ScriptKey> next();

 private:
  std::string text_;
  std::size_t position_ = 0;
};

}  // namespace platform
