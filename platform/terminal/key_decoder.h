#pragma once
// Turns the bytes a terminal sends for key presses into PC key events: a character code in
// code page 437 and the PC scan code the keyboard would have reported.
//
// The bytes are split into whole keys and answers first (InputSplitter); libtermkey then reads
// each key alone (escape sequences of the xterm and VT220 forms, UTF-8, control characters,
// with the terminal's own sequences from terminfo), and what it reports is mapped onto the PC
// keyboard. Keys without a PC counterpart are dropped. A sequence that stops half way is held
// until more bytes come or the Esc timeout passes, so a sequence split over two reads is one
// key and Esc alone is Esc.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"

using TermKey = struct TermKey;

namespace platform::terminal {

// What the terminal sent: a key press, or the answer to one of the host's queries.
struct TerminalInput {
  // DeviceAttributes: the answer to "CSI c"; Status: the answer to "CSI 5 n".
  enum Kind { Key, DeviceAttributes, Status } kind = Key;
  pc::KeyEvent key;
  // The numbers of an answer (a device attributes answer keeps at most 17; an empty one is -1).
  std::vector<long> attributes;
};

// Whether a device attributes answer lists sixel graphics (4, after the terminal class).
bool announcesSixel(const std::vector<long>& attributes);

// Splits the bytes a terminal sends into whole pieces before libtermkey sees any of them, so
// that libtermkey only ever reads forms it reads correctly: libtermkey (0.22) looks a CSI
// sequence up in a table by its whole command and reads far outside it for one with marker or
// intermediate bytes ("ESC [ & A", "ESC [ ? 5 A"), takes raw C1 bytes as introducers of its own,
// and keeps state across what it was given. A piece is one of:
//  - a key for libtermkey: a byte below 0x80, a whole and valid UTF-8 character, "ESC [" with
//    digits and ';' (at most four numbers, none above 0x10FFFF) and a final byte, the Linux
//    console's "ESC [ [ A".."E", "ESC O" and a final byte; each may follow one Esc (Alt);
//  - a terminal's answer, read here: device attributes "CSI ? n;... c", status "CSI n n".
// Everything else is dropped whole: other CSI sequences (up to their final byte, or kLimit
// bytes), "CSI M" mouse reports with their three bytes, DCS, OSC and APC strings ("ESC P",
// "ESC ]", "ESC _") up to their terminator, broken UTF-8, and every C1 byte but the 8-bit CSI
// (0x9B, read as "ESC ["). A piece
// not yet complete is held; at the Esc timeout (expire) an Esc, "ESC [" or "ESC O" goes on as a
// key as it stands and anything else held is dropped.
class InputSplitter {
 public:
  static constexpr std::size_t kLimit = 128;
  // Numbers kept of a device attributes answer.
  static constexpr std::size_t kAttributes = 17;
  struct Piece {
    std::string key;                      // the bytes of one key, when there is no answer
    std::optional<TerminalInput> answer;  // a terminal's answer
  };
  // Appends the pieces `in` completes to `out`.
  void split(std::string_view in, std::deque<Piece>& out);
  // The timeout has passed: what is held ends as it stands.
  void expire(std::deque<Piece>& out);
  bool holding() const { return state_ != Ground; }

 private:
  enum State { Ground, Escape, Csi, LinuxKey, Ss3, Utf8, String, StringEscape, Mouse, Discard };
  void step(unsigned char b, std::deque<Piece>& out);
  // The end of a CSI sequence at its final byte.
  void finishCsi(unsigned char final, std::deque<Piece>& out);
  // A key, behind the Esc that came before it.
  void key(std::string_view bytes, std::deque<Piece>& out);
  // Starts afresh in Ground, dropping what is held.
  void drop();

  State state_ = Ground;
  bool alt_ = false;       // an Esc came before the piece being read
  bool sevenBit_ = false;  // the CSI sequence began with "ESC [", not 0x9B
  std::string held_;       // the piece read so far (a CSI sequence: what follows the introducer)
  int left_ = 0;           // UTF-8 continuation bytes, or mouse report bytes, still to come
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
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
  // Has libtermkey read one key alone, its results appended to ready_.
  void decode(const std::string& bytes);
  void reset();
  TermKey* tk_ = nullptr;
  std::string term_;
  InputSplitter splitter_;
  std::deque<InputSplitter::Piece> pieces_;  // split, not yet decoded
  std::size_t queued_ = 0;                   // the bytes of those
  std::deque<TerminalInput> ready_;          // decoded, not yet taken
  double lastPush_ = 0;
};

}  // namespace platform::terminal
