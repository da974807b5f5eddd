#include "platform/headless/key_script.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace platform {

namespace {

// Reads the next key press at `pos`, adding the waits before it to `out.extraTicks`. Returns
// false at the end of the script (or at a fault, which `error` then describes).
bool readKey(std::string_view s, std::size_t& pos, ScriptKey& out, std::string& error) {
  out = {};
  while (pos < s.size()) {
    auto c = static_cast<unsigned char>(s[pos]);
    if (c != '{') {
      if (c < 0x80) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
          error = "control character " + std::to_string(c) + " in the key script at offset " +
                  std::to_string(pos) + "; name the key in braces, such as {Enter}";
          return false;
        }
        out.key = {c, pc::kAsciiScanCodes[c]};
        ++pos;
        return true;
      }
      std::size_t start = pos;
      long code = pc::decodeUtf8(s, pos);
      int byte = code < 0 ? -1 : pc::unicodeToCp437(static_cast<char32_t>(code));
      if (byte < 0) {
        error = (code < 0 ? "malformed UTF-8" : "a character code page 437 does not have") +
                std::string(" in the key script at offset ") + std::to_string(start);
        return false;
      }
      out.key = {static_cast<std::uint8_t>(byte), 0};
      return true;
    }
    if (pos + 1 < s.size() && s[pos + 1] == '{') {
      out.key = {'{', pc::kAsciiScanCodes['{']};
      pos += 2;
      return true;
    }
    std::size_t close = s.find('}', pos);
    std::size_t nextOpen = s.find('{', pos + 1);
    if (close == std::string_view::npos || nextOpen < close) {
      error = "unclosed brace in the key script at offset " + std::to_string(pos);
      return false;
    }
    std::string_view name = s.substr(pos + 1, close - pos - 1);
    if (name.size() >= 4 && pc::sameKeyName(name.substr(0, 4), "wait") &&
        (name.size() == 4 || name[4] == ' ')) {
      std::string_view count = name.substr(std::min<std::size_t>(5, name.size()));
      std::uint64_t n = 0;
      bool ok = !count.empty();
      // Counts beyond 64 bits saturate: they outlast any run anyway.
      constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
      for (char d : count) {
        if (d < '0' || d > '9') {
          ok = false;
          break;
        }
        const auto digit = static_cast<std::uint64_t>(d - '0');
        n = n > (kMax - digit) / 10 ? kMax : n * 10 + digit;
      }
      if (!ok) {
        error = "bad tick count in {" + std::string(name) + "} in the key script";
        return false;
      }
      out.extraTicks = n > kMax - out.extraTicks ? kMax : out.extraTicks + n;
      pos = close + 1;
      continue;
    }
    if (std::optional<pc::KeyEvent> key = pc::namedKey(name)) {
      out.key = *key;
      pos = close + 1;
      return true;
    }
    error = "unknown key {" + std::string(name) + "} in the key script";
    return false;
  }
  return false;
}

}  // namespace

std::string KeyScript::check(std::string_view script) {
  std::size_t pos = 0;
  ScriptKey key;
  std::string error;
  while (readKey(script, pos, key, error)) {
  }
  return error;
}

KeyScript::KeyScript(std::string script) : text_(std::move(script)) {
  std::string error = check(text_);
  if (!error.empty()) throw std::invalid_argument(error);
}

std::optional<ScriptKey> KeyScript::next() {
  ScriptKey key;
  std::string error;
  if (!readKey(text_, position_, key, error)) return std::nullopt;
  return key;
}

}  // namespace platform
