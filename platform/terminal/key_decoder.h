#pragma once
// Turns the bytes a terminal sends for key presses into PC key events: a character code in
// code page 437 and the PC scan code the keyboard would have reported.
//
// libtermkey splits the byte stream into keys (escape sequences of the xterm and VT220 forms,
// UTF-8, control characters, with the terminal's own sequences from terminfo); each key it
// reports is then mapped onto the PC keyboard. Keys without a PC counterpart are dropped. A
// sequence that stops half way is held until more bytes come or the Esc timeout passes, so a
// sequence split over two reads is one key and Esc alone is Esc.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"

using TermKey = struct TermKey;

namespace platform::terminal {

// What the terminal sent: a key press, or the answer to the device attributes query.
struct TerminalInput {
  enum Kind { Key, DeviceAttributes } kind = Key;
  pc::KeyEvent key;
  std::vector<long> attributes;  // the numbers of a device attributes answer (at most 17)
};

// Whether a device attributes answer lists sixel graphics (4, after the terminal class).
bool announcesSixel(const std::vector<long>& attributes);

// libtermkey (0.22) looks a CSI sequence up in a table by its whole command, marker and
// intermediate bytes included, and reads far outside it or crashes for one such as
// "ESC [ & A" or "ESC [ ? 5 A". The filter lets CSI sequences (ESC [ or 0x9B, up to the first
// byte from 0x40 to 0x7F) through only in the forms of keys and of the device attributes
// answer: digits and ';', or '?' with those before 'c'. Others, and those longer than kLimit,
// are dropped whole. A start not yet complete is held.
class CsiFilter {
 public:
  static constexpr std::size_t kLimit = 128;
  // Appends the bytes of `in` that may go on to `out`.
  void filter(std::string_view in, std::string& out);
  // Hands over a held start as it stands (incomplete, it is no danger) and starts afresh.
  void flush(std::string& out);
  bool holding() const { return !held_.empty(); }

 private:
  enum State { Ground, Escape, Sequence, Discard } state_ = Ground;
  int continuation_ = 0;  // UTF-8 continuation bytes still expected
  std::string held_;
};

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr double kEscapeTimeout = 0.1;
  // Bytes pushed beyond this many not yet decoded are dropped (a host drains after each read).
  static constexpr std::size_t kBacklogLimit = 64 * 1024;

  // `term`: the terminal type whose terminfo key sequences are known as well (may be empty).
  explicit KeyDecoder(const std::string& term);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // Bytes read from the terminal at time `now` (seconds, any steady origin).
  void push(std::string_view bytes, double now);
  // The next complete input. A partial sequence that has waited kEscapeTimeout by `now` is
  // taken as it stands (a lone Esc becomes the Esc key).
  std::optional<TerminalInput> next(double now);
  // When the held partial sequence times out; nothing when none is held.
  std::optional<double> deadline() const;

 private:
  // The numbers of a CSI sequence kept, and the room given to libtermkey for them.
  static constexpr std::size_t kCsiArguments = 17, kCsiArgumentRoom = 64;

  std::optional<TerminalInput> translate(const void* raw);
  // Moves waiting bytes into libtermkey's buffer; false when none went in.
  bool feed();
  TermKey* tk_ = nullptr;
  CsiFilter filter_;
  std::string backlog_;  // pushed bytes from backlogStart_ on wait for room in libtermkey
  std::size_t backlogStart_ = 0;
  double lastPush_ = 0;
  bool pending_ = false;
};

}  // namespace platform::terminal
