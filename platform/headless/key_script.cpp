#include "platform/headless/key_script.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "kit/escaped.h"
#include "kit/stop_signals.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace platform {

namespace {

// The longest brace name looked for; a longer one is taken as an unclosed brace. A wait with
// the most digits that matter has 25 characters.
constexpr std::size_t kLongestName = 64;
// What one token may need to see: a brace name with its braces, or one UTF-8 character.
constexpr std::size_t kLookahead = kLongestName + 2;
constexpr std::size_t kPiece = 64 * 1024;
constexpr int kSignalCheckMs = 100;

std::uint64_t addSaturating(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return a > kMax - b ? kMax : a + b;
}

// Reads what `fd` has ready, at most `size` bytes, waiting for the first one: the count, 0 at
// the end, or -1 with errno set. A pipe that stays silent is watched in short waits, so that a
// stop signal ends the run within a fraction of a second.
ssize_t readSome(int fd, char* data, std::size_t size) {
  for (;;) {
    pc::throwOnStopSignal();
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, kSignalCheckMs);
    if (polled < 0 && errno != EINTR) return -1;
    if (polled <= 0) continue;
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0) return got;
    if (errno != EINTR && errno != EAGAIN) return -1;
  }
}

}  // namespace

void KeyScript::Reader::require(std::size_t count) {
  while (!atEnd && buffer.size() - position < count) {
    // Drop what was read, keep what is still to come.
    consumed += position;
    buffer.erase(0, position);
    position = 0;
    const std::size_t old = buffer.size();
    buffer.resize(old + kPiece);
    const ssize_t got = readSome(fileno(file.get()), buffer.data() + old, kPiece);
    buffer.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) {
      atEnd = true;
      if (got < 0) readError = errno != 0 ? errno : EIO;
    }
  }
}

KeyScript::Token KeyScript::readToken(Reader& in, pc::KeyEvent& key, std::uint64_t& ticks,
                                      std::string& error) {
  in.require(kLookahead);
  const std::string_view s = in.buffer;
  std::size_t& pos = in.position;
  const std::uint64_t offset = in.consumed + pos;
  if (pos >= s.size()) {
    if (in.readError != 0) {
      error = std::string("cannot read the key script: ") + std::strerror(in.readError);
      return Token::Fault;
    }
    return Token::End;
  }
  auto c = static_cast<unsigned char>(s[pos]);
  if (c != '{') {
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7F) {
        error = "control character " + std::to_string(c) + " in the key script at offset " +
                std::to_string(offset) + "; name the key in braces, such as {Enter}";
        return Token::Fault;
      }
      key = {c, pc::kAsciiScanCodes[c]};
      ++pos;
      return Token::Key;
    }
    long code = pc::decodeUtf8(s, pos);
    int byte = code < 0 ? -1 : pc::unicodeToCp437(static_cast<char32_t>(code));
    if (byte < 0) {
      error = (code < 0 ? "malformed UTF-8" : "a character code page 437 does not have") +
              std::string(" in the key script at offset ") + std::to_string(offset);
      return Token::Fault;
    }
    key = {static_cast<std::uint8_t>(byte), 0};
    return Token::Key;
  }
  if (pos + 1 < s.size() && s[pos + 1] == '{') {
    key = {'{', pc::kAsciiScanCodes['{']};
    pos += 2;
    return Token::Key;
  }
  const std::string_view window = s.substr(pos, kLookahead);
  const std::size_t close = window.find('}');
  const std::size_t nextOpen = window.find('{', 1);
  if (close == std::string_view::npos || nextOpen < close) {
    error = "unclosed brace in the key script at offset " + std::to_string(offset);
    return Token::Fault;
  }
  const std::string_view name = window.substr(1, close - 1);
  if (name.size() >= 4 && pc::sameKeyName(name.substr(0, 4), "wait") &&
      (name.size() == 4 || name[4] == ' ')) {
    std::string_view count = name.substr(std::min<std::size_t>(5, name.size()));
    std::uint64_t n = 0;
    bool ok = !count.empty();
    // Counts beyond 64 bits saturate: they outlast any run anyway.
    for (char d : count) {
      if (d < '0' || d > '9') {
        ok = false;
        break;
      }
      const auto digit = static_cast<std::uint64_t>(d - '0');
      n = n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10
              ? std::numeric_limits<std::uint64_t>::max()
              : n * 10 + digit;
    }
    if (!ok) {
      error = "bad tick count in {" + pc::escaped(name) + "} in the key script";
      return Token::Fault;
    }
    ticks = n;
    pos += close + 1;
    return Token::Wait;
  }
  if (std::optional<pc::KeyEvent> named = pc::namedKey(name)) {
    key = *named;
    pos += close + 1;
    return Token::Key;
  }
  error = "unknown key {" + pc::escaped(name) + "} in the key script";
  return Token::Fault;
}

std::string KeyScript::checkAll(Reader& in) {
  pc::KeyEvent key;
  std::uint64_t ticks = 0;
  std::string error;
  for (;;) {
    switch (readToken(in, key, ticks, error)) {
      case Token::Key:
      case Token::Wait:
        break;
      case Token::End:
        return "";
      case Token::Fault:
        return error;
    }
  }
}

std::string KeyScript::check(std::string_view script) {
  Reader in;
  in.buffer = script;
  return checkAll(in);
}

std::string KeyScript::check(std::FILE* file) {
  Reader in;
  // Not owned: the caller keeps the file.
  in.file = std::shared_ptr<std::FILE>(file, [](std::FILE*) {});
  in.atEnd = false;
  return checkAll(in);
}

KeyScript::KeyScript(std::string script) {
  reader_.buffer = std::move(script);
  std::string error = check(reader_.buffer);
  if (!error.empty()) throw std::invalid_argument(error);
}

KeyScript::KeyScript(std::shared_ptr<std::FILE> file, std::string faultPrefix)
    : faultPrefix_(std::move(faultPrefix)) {
  reader_.file = std::move(file);
  reader_.atEnd = false;
}

std::optional<ScriptKey> KeyScript::next() {
  if (ended_) return std::nullopt;
  ScriptKey out;
  std::uint64_t ticks = 0;
  std::string error;
  for (;;) {
    switch (readToken(reader_, out.key, ticks, error)) {
      case Token::Key:
        return out;
      case Token::Wait:
        out.extraTicks = addSaturating(out.extraTicks, ticks);
        break;
      case Token::Fault:
        fault_ = faultPrefix_ + error;
        [[fallthrough]];
      case Token::End:
        finalWait_ = out.extraTicks;
        ended_ = true;
        // The rest is never read: the buffer goes with the script.
        reader_.buffer = std::string();
        reader_.position = 0;
        return std::nullopt;
    }
  }
}

}  // namespace platform
