#include "platform/terminal/key_decoder.h"

#include <termkey.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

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

bool isFinal(unsigned char b) {
  return b >= 0x40 && b < 0x80;
}

// Whether a complete CSI sequence (introducer to final byte) has a form libtermkey reads safely.
bool safeCsi(std::string_view sequence) {
  std::string_view body = sequence.substr(sequence[0] == '\x1b' ? 2 : 1);
  const char final = body.back();
  body.remove_suffix(1);
  if (final == 'c' && !body.empty() && body[0] == '?') body.remove_prefix(1);
  return body.find_first_not_of("0123456789;") == std::string_view::npos;
}

}  // namespace

void CsiFilter::filter(std::string_view in, std::string& out) {
  for (const char c : in) {
    const auto b = static_cast<unsigned char>(c);
    switch (state_) {
      case Escape:
        if (b == '[') {
          held_.push_back(c);
          state_ = Sequence;
          continue;
        }
        out += held_;
        held_.clear();
        state_ = Ground;
        break;  // the byte itself as in Ground
      case Sequence:
        held_.push_back(c);
        if (isFinal(b)) {
          if (safeCsi(held_)) out += held_;
          held_.clear();
          state_ = Ground;
        } else if (held_.size() > kLimit) {
          held_.clear();
          state_ = Discard;
        }
        continue;
      case Discard:
        if (isFinal(b)) state_ = Ground;
        continue;
      case Ground:
        break;
    }
    // A UTF-8 character's continuation bytes are no introducers (0x9B among them).
    if (continuation_ > 0 && (b & 0xC0) == 0x80) {
      --continuation_;
      out.push_back(c);
      continue;
    }
    continuation_ = 0;
    if (b == 0x1b || b == 0x9b) {
      held_.push_back(c);
      state_ = b == 0x1b ? Escape : Sequence;
      continue;
    }
    out.push_back(c);
    // Lead bytes as libtermkey counts them, the old five- and six-byte forms included.
    continuation_ = b >= 0xFE   ? 0
                    : b >= 0xFC ? 5
                    : b >= 0xF8 ? 4
                    : b >= 0xF0 ? 3
                    : b >= 0xE0 ? 2
                    : b >= 0xC0 ? 1
                                : 0;
  }
}

void CsiFilter::flush(std::string& out) {
  out += held_;
  held_.clear();
  state_ = Ground;
}

bool announcesSixel(const std::vector<long>& attributes) {
  return attributes.size() > 1 &&
         std::find(attributes.begin() + 1, attributes.end(), 4) != attributes.end();
}

KeyDecoder::KeyDecoder(const std::string& term) {
  const int flags = TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP;
  tk_ = termkey_new_abstract(term.empty() ? "vt100" : term.c_str(), flags);
  // An unknown terminal type still decodes the common sequences.
  if (!tk_) tk_ = termkey_new_abstract("vt100", flags);
  if (tk_) termkey_set_canonflags(tk_, termkey_get_canonflags(tk_) | TERMKEY_CANON_DELBS);
}

KeyDecoder::~KeyDecoder() {
  if (tk_) termkey_destroy(tk_);
}

void KeyDecoder::push(std::string_view bytes, double now) {
  if (!tk_ || bytes.empty()) return;
  if (backlogStart_ == backlog_.size()) {
    backlog_.clear();
    backlogStart_ = 0;
  }
  const std::size_t held = backlog_.size() - backlogStart_;
  if (held < kBacklogLimit) filter_.filter(bytes.substr(0, kBacklogLimit - held), backlog_);
  feed();
  lastPush_ = now;
}

bool KeyDecoder::feed() {
  if (backlogStart_ == backlog_.size()) return false;
  // libtermkey takes only what fits in its buffer; the rest waits until keys are taken out.
  const std::size_t waiting = backlog_.size() - backlogStart_;
  const std::size_t taken = termkey_push_bytes(tk_, backlog_.data() + backlogStart_, waiting);
  // A full buffer gives (size_t)-1.
  if (taken == 0 || taken > waiting) return false;
  backlogStart_ += taken;
  return true;
}

std::optional<TerminalInput> KeyDecoder::translate(const void* raw) {
  const auto& key = *static_cast<const TermKeyKey*>(raw);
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
    case TERMKEY_TYPE_UNKNOWN_CSI: {
      // libtermkey stores up to its own maximum of parameters (17) whatever `count` says, so
      // the array is larger than that and the count it reports is clamped to the array.
      std::array<long, kCsiArgumentRoom> args{};
      std::size_t count = args.size();
      unsigned long command = 0;
      // The device attributes answer: CSI ? n ; n ... c
      if (termkey_interpret_csi(tk_, &key, args.data(), &count, &command) == TERMKEY_RES_KEY &&
          command == (('?' << 8) | 'c')) {
        TerminalInput input;
        input.kind = TerminalInput::DeviceAttributes;
        input.attributes.assign(args.begin(), args.begin() + std::min(count, kCsiArguments));
        return input;
      }
      break;
    }
    default:
      break;
  }
  if (!event) return std::nullopt;
  return TerminalInput{TerminalInput::Key, *event, {}};
}

std::optional<TerminalInput> KeyDecoder::next(double now) {
  if (!tk_) return std::nullopt;
  for (;;) {
    TermKeyKey key;
    TermKeyResult result = termkey_getkey(tk_, &key);
    if ((result == TERMKEY_RES_NONE || result == TERMKEY_RES_AGAIN) && feed()) continue;
    if (result == TERMKEY_RES_AGAIN || (result == TERMKEY_RES_NONE && filter_.holding())) {
      pending_ = true;
      // With bytes still waiting, the held sequence fills libtermkey's buffer and can never
      // be completed there: it is taken as it stands.
      const bool full = backlogStart_ != backlog_.size();
      if (!full && now < lastPush_ + kEscapeTimeout) return std::nullopt;
      if (result != TERMKEY_RES_AGAIN) {
        // Only the filter held a start: an incomplete sequence goes on as it stands.
        filter_.flush(backlog_);
        feed();
        continue;
      }
      result = termkey_getkey_force(tk_, &key);
    }
    if (result != TERMKEY_RES_KEY) {
      pending_ = false;
      return std::nullopt;
    }
    pending_ = false;
    if (auto input = translate(&key)) return input;
  }
}

std::optional<double> KeyDecoder::deadline() const {
  if (!pending_) return std::nullopt;
  return lastPush_ + kEscapeTimeout;
}

}  // namespace platform::terminal
