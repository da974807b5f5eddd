#include "platform/terminal/key_decoder.h"

#include <termkey.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace platform::terminal {

namespace {

using pc::KeyEvent;
namespace scan = pc::scan;

// Keys without a character, by libtermkey symbol, and the PC key each one is.
struct SpecialKey {
  TermKeySym sym;
  const pc::ExtendedKey* key;
};
const SpecialKey kSymbols[] = {
    {TERMKEY_SYM_UP, pc::extendedKey("Up")},
    {TERMKEY_SYM_DOWN, pc::extendedKey("Down")},
    {TERMKEY_SYM_LEFT, pc::extendedKey("Left")},
    {TERMKEY_SYM_RIGHT, pc::extendedKey("Right")},
    {TERMKEY_SYM_HOME, pc::extendedKey("Home")},
    {TERMKEY_SYM_END, pc::extendedKey("End")},
    {TERMKEY_SYM_FIND, pc::extendedKey("Home")},
    {TERMKEY_SYM_SELECT, pc::extendedKey("End")},
    {TERMKEY_SYM_PAGEUP, pc::extendedKey("PgUp")},
    {TERMKEY_SYM_PAGEDOWN, pc::extendedKey("PgDn")},
    {TERMKEY_SYM_INSERT, pc::extendedKey("Ins")},
    {TERMKEY_SYM_DELETE, pc::extendedKey("Del")},
    // The keypad's 5 with Num Lock off.
    {TERMKEY_SYM_BEGIN, &pc::kKeypad5},
};

bool has(int modifiers, int which) {
  return (modifiers & which) != 0;
}

pc::Modifiers held(int mods) {
  return {has(mods, TERMKEY_KEYMOD_SHIFT), has(mods, TERMKEY_KEYMOD_CTRL),
          has(mods, TERMKEY_KEYMOD_ALT)};
}

// The scan code of a key without a character with the modifiers held, as an event.
std::optional<KeyEvent> extended(const pc::ExtendedKey& key, int mods) {
  const std::uint8_t code = key.with(held(mods));
  if (code == 0) return std::nullopt;
  return KeyEvent{0, code};
}

std::optional<KeyEvent> fromCodepoint(long cp, int mods) {
  const bool ctrl = has(mods, TERMKEY_KEYMOD_CTRL), alt = has(mods, TERMKEY_KEYMOD_ALT);
  if (ctrl && alt) return std::nullopt;
  if (ctrl) {
    // The byte a terminal sends for Backspace may be 8 (Ctrl+H), and LF (Ctrl+J) may be Enter;
    // NUL is what Ctrl+Space and Ctrl+@ both send.
    if (cp == 'h') return KeyEvent{pc::code::Backspace, scan::Backspace};
    if (cp == 'j') return KeyEvent{pc::code::Enter, scan::Enter};
    if (cp == ' ' || cp == '@') return KeyEvent{pc::code::Space, scan::Space};
    return pc::ctrlKey(static_cast<char32_t>(cp), 0);
  }
  // Alt with a character: the Alt combination of its key on a US keyboard.
  if (alt) return pc::altKey(cp >= 0 ? pc::asciiScan(static_cast<char32_t>(cp)) : 0);
  if (cp < 0x80) {
    if (cp < 0x20 || cp == 0x7F) return std::nullopt;
    return KeyEvent{static_cast<std::uint8_t>(cp), pc::asciiScan(static_cast<char32_t>(cp))};
  }
  const int byte = pc::unicodeToCp437(static_cast<char32_t>(cp));
  if (byte < 0) return std::nullopt;
  return KeyEvent{static_cast<std::uint8_t>(byte), 0};
}

std::optional<KeyEvent> fromSymbol(TermKeySym sym, int mods) {
  switch (sym) {
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:
      return pc::controlCharacterKey(scan::Backspace, held(mods));
    case TERMKEY_SYM_TAB:
      return pc::controlCharacterKey(scan::Tab, held(mods));
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      return pc::controlCharacterKey(scan::Enter, held(mods));
    case TERMKEY_SYM_ESCAPE:
      return pc::controlCharacterKey(scan::Esc, held(mods));
    case TERMKEY_SYM_SPACE:
      return KeyEvent{pc::code::Space, scan::Space};
    default:
      break;
  }
  for (const SpecialKey& k : kSymbols)
    if (k.sym == sym) return extended(*k.key, mods);
  return std::nullopt;
}

std::optional<KeyEvent> fromFunction(int number, int mods) {
  // Terminfo's F13..F24 are the shifted F1..F12 of xterm-like terminals.
  if (number > 12 && number <= 24 && mods == 0) {
    number -= 12;
    mods = TERMKEY_KEYMOD_SHIFT;
  }
  if (number < 1 || number > 12) return std::nullopt;
  const pc::ExtendedKey* key = pc::extendedKey("F" + std::to_string(number));
  return key ? extended(*key, mods) : std::nullopt;
}

constexpr unsigned char kEsc = 0x1b;

bool isFinal(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

// The numbers of a CSI sequence's parameters ("1;;5": 1, -1, 5), each at most `ceiling`.
std::vector<long> csiNumbers(std::string_view body, long ceiling) {
  std::vector<long> numbers{-1};
  for (const char c : body) {
    if (c == ';') {
      numbers.push_back(-1);
    } else {
      long& n = numbers.back();
      n = std::min(ceiling, std::max(n, 0L) * 10 + (c - '0'));
    }
  }
  return numbers;
}

bool onlyNumbers(std::string_view body) {
  return body.find_first_not_of("0123456789;") == std::string_view::npos;
}

// The PC key of a key libtermkey read, if it has one.
std::optional<TerminalInput> translate(const TermKeyKey& key) {
  std::optional<KeyEvent> event;
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      event = fromCodepoint(key.code.codepoint, key.modifiers);
      break;
    case TERMKEY_TYPE_KEYSYM:
      event = fromSymbol(key.code.sym, key.modifiers);
      break;
    case TERMKEY_TYPE_FUNCTION:
      event = fromFunction(key.code.number, key.modifiers);
      break;
    default:
      break;
  }
  if (!event) return std::nullopt;
  return TerminalInput{TerminalInput::Key, *event, {}};
}

}  // namespace

void InputSplitter::split(std::string_view in, std::deque<Piece>& out) {
  for (const char c : in) step(static_cast<unsigned char>(c), out);
}

void InputSplitter::drop() {
  state_ = Ground;
  alt_ = false;
  held_.clear();
}

void InputSplitter::key(std::string_view bytes, std::deque<Piece>& out) {
  Piece piece;
  if (alt_) piece.key.push_back(static_cast<char>(kEsc));
  piece.key.append(bytes);
  out.push_back(std::move(piece));
  drop();
}

void InputSplitter::step(unsigned char b, std::deque<Piece>& out) {
  // A byte that ends the piece before it without belonging to it is read again afresh.
  for (;;) {
    switch (state_) {
      case Ground:
        if (b == kEsc) {
          state_ = Escape;
        } else if (b < 0x80) {
          const char c = static_cast<char>(b);
          key(std::string_view(&c, 1), out);
        } else if (b == 0x9B) {
          state_ = Csi;  // read as "ESC ["
          sevenBit_ = false;
        } else if (b >= 0xC2 && b <= 0xF4) {
          // A UTF-8 lead byte: how many continuation bytes follow, the first one's range
          // (which rules out overlong forms, surrogates and values past U+10FFFF).
          left_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
          low_ = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
          high_ = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
          held_.assign(1, static_cast<char>(b));
          state_ = Utf8;
        } else {
          drop();  // another C1 byte, a stray continuation byte, or no UTF-8 at all
        }
        return;
      case Escape:
        if (b == '[') {
          state_ = Csi;
          sevenBit_ = true;
        } else if (b == 'O') {
          state_ = Ss3;
        } else if (b == 'P' || b == ']' || b == '_') {
          alt_ = false;
          state_ = String;
        } else {
          // Two Escs: the first is a key of its own unless a sequence follows the second.
          if (alt_) out.push_back(Piece{std::string(1, static_cast<char>(kEsc)), std::nullopt});
          alt_ = true;
          if (b == kEsc) return;
          state_ = Ground;
          continue;
        }
        return;
      case Csi:
        if (b == kEsc) break;
        if (isFinal(b)) {
          finishCsi(b, out);
        } else if (held_.size() < kLimit) {
          held_.push_back(static_cast<char>(b));
        } else {
          held_.clear();
          state_ = Discard;
        }
        return;
      case LinuxKey:
        if (b >= 'A' && b <= 'E') {
          const char sequence[] = {static_cast<char>(kEsc), '[', '[', static_cast<char>(b)};
          key(std::string_view(sequence, 4), out);
          return;
        }
        break;
      case Ss3:
        if (isFinal(b)) {
          const char sequence[] = {static_cast<char>(kEsc), 'O', static_cast<char>(b)};
          key(std::string_view(sequence, 3), out);
          return;
        }
        // Alt+O, then the byte.
        key("\x1bO", out);
        continue;
      case Utf8:
        if (b < low_ || b > high_) break;
        held_.push_back(static_cast<char>(b));
        low_ = 0x80;
        high_ = 0xBF;
        if (--left_ == 0) {
          const std::string character = std::move(held_);
          key(character, out);
        }
        return;
      case String:
        if (b == kEsc) {
          state_ = StringEscape;
        } else if (b == 0x9C || b == 0x07) {
          drop();
        }
        return;
      case StringEscape:
        if (b == '\\') {
          drop();
        } else if (b != kEsc) {
          state_ = String;
        }
        return;
      case Mouse:
        if (--left_ == 0) drop();
        return;
      case Discard:
        if (b == kEsc) break;
        if (isFinal(b)) drop();
        return;
    }
    // The piece is broken off: dropped, and the byte read in Ground.
    drop();
  }
}

void InputSplitter::finishCsi(unsigned char final, std::deque<Piece>& out) {
  const std::string_view body = held_;
  if (final == 'c' && !body.empty() && body[0] == '?' && onlyNumbers(body.substr(1))) {
    TerminalInput answer;
    answer.kind = TerminalInput::DeviceAttributes;
    answer.attributes = csiNumbers(body.substr(1), 1'000'000);
    if (answer.attributes.size() > kAttributes) answer.attributes.resize(kAttributes);
    out.push_back(Piece{{}, std::move(answer)});
    drop();
    return;
  }
  if (!onlyNumbers(body)) {
    drop();
    return;
  }
  const std::vector<long> numbers = csiNumbers(body, 0x110000);
  if (final == 'n') {
    TerminalInput answer;
    answer.kind = TerminalInput::Status;
    answer.attributes = {std::max(numbers[0], 0L)};
    out.push_back(Piece{{}, std::move(answer)});
    drop();
  } else if (final == 'M' && body.empty()) {
    // A mouse report of the oldest form: three raw bytes follow.
    drop();
    state_ = Mouse;
    left_ = 3;
  } else if (final == '[' && body.empty()) {
    state_ = LinuxKey;  // F1..F5 of the Linux console
  } else if (final == 'M' || final == 'm' || numbers.size() > 4 ||
             std::find(numbers.begin(), numbers.end(), 0x110000) != numbers.end()) {
    drop();
  } else {
    const std::string sequence = "\x1b[" + held_ + static_cast<char>(final);
    key(sequence, out);
  }
}

void InputSplitter::expire(std::deque<Piece>& out) {
  switch (state_) {
    case Escape:
      if (alt_) out.push_back(Piece{std::string(1, static_cast<char>(kEsc)), std::nullopt});
      alt_ = false;
      key("\x1b", out);
      break;
    case Csi:
      // Alt+[ as it stands (never an 8-bit CSI alone: no key sends one).
      if (held_.empty() && sevenBit_) {
        key("\x1b[", out);
        break;
      }
      drop();
      break;
    case Ss3:
      key("\x1bO", out);
      break;
    default:
      drop();
      break;
  }
}

bool announcesSixel(const std::vector<long>& attributes) {
  return attributes.size() > 1 &&
         std::find(attributes.begin() + 1, attributes.end(), 4) != attributes.end();
}

KeyDecoder::KeyDecoder(const std::string& term) : term_(term) {
  reset();
}

KeyDecoder::~KeyDecoder() {
  if (tk_) termkey_destroy(tk_);
}

void KeyDecoder::reset() {
  if (tk_) termkey_destroy(tk_);
  const int flags = TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP;
  tk_ = termkey_new_abstract(term_.empty() ? "vt100" : term_.c_str(), flags);
  // An unknown terminal type still decodes the common sequences.
  if (!tk_) tk_ = termkey_new_abstract("vt100", flags);
  if (tk_) termkey_set_canonflags(tk_, termkey_get_canonflags(tk_) | TERMKEY_CANON_DELBS);
}

void KeyDecoder::push(std::string_view bytes, double now) {
  if (!tk_ || bytes.empty()) return;
  lastPush_ = now;
  if (queued_ >= kBacklogLimit) return;
  const std::size_t before = pieces_.size();
  splitter_.split(bytes.substr(0, kBacklogLimit - queued_), pieces_);
  for (std::size_t i = before; i < pieces_.size(); ++i) queued_ += pieces_[i].key.size() + 1;
}

void KeyDecoder::decode(const std::string& bytes) {
  termkey_push_bytes(tk_, bytes.data(), bytes.size());
  // One piece is one key; a few more reads only make sure nothing is left behind.
  for (int i = 0; i < 4; ++i) {
    TermKeyKey key;
    TermKeyResult result = termkey_getkey(tk_, &key);
    // The piece is whole: a sequence libtermkey would wait to see continued is taken as it is.
    if (result == TERMKEY_RES_AGAIN) result = termkey_getkey_force(tk_, &key);
    if (result != TERMKEY_RES_KEY) break;
    if (auto input = translate(key)) ready_.push_back(std::move(*input));
  }
  // Nothing libtermkey holds may join the next piece.
  if (termkey_get_buffer_remaining(tk_) != termkey_get_buffer_size(tk_)) reset();
}

std::optional<TerminalInput> KeyDecoder::next(double now) {
  if (!tk_) return std::nullopt;
  while (ready_.empty()) {
    if (pieces_.empty()) {
      if (!splitter_.holding() || now < lastPush_ + kEscapeTimeout) return std::nullopt;
      splitter_.expire(pieces_);
      for (const InputSplitter::Piece& piece : pieces_) queued_ += piece.key.size() + 1;
      if (pieces_.empty()) return std::nullopt;
    }
    InputSplitter::Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    queued_ -= piece.key.size() + 1;
    if (piece.answer) return std::move(piece.answer);
    decode(piece.key);
  }
  TerminalInput input = std::move(ready_.front());
  ready_.pop_front();
  return input;
}

std::optional<double> KeyDecoder::deadline() const {
  if (!splitter_.holding()) return std::nullopt;
  return lastPush_ + kEscapeTimeout;
}

}  // namespace platform::terminal
