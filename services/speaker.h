#pragma once
// The speaker: tones of a given length started by `sound`, and the period way of sounding it,
// the timer's channel 2 (ports 0x42 and 0x43) and the speaker gate (port 0x61).
#include <cstdint>

#include "services/machine.h"

namespace svc::detail {

class Speaker {
 public:
  explicit Speaker(Machine& m) : m_(m) {}

  // A tone of `frequency` Hz for `ticks` clock ticks; 0 ticks stops the tone playing.
  void sound(double frequency, double ticks, Where where);

  void writePort(int port, std::uint8_t value);  // 0x42, 0x43, 0x61
  std::uint8_t readPort(int port);               // 0x42, 0x61

  // The program ends: a tone the ports left on stops (a tone of a given length plays out).
  void silence();

 private:
  // Starts, changes or stops the port tone after a write changed what the speaker does.
  void follow();
  bool sounding() const;
  double portFrequency() const;

  Machine& m_;
  // Channel 2 of the timer.
  int access_ = 3;             // 1 low byte, 2 high byte, 3 low then high
  int mode_ = 3;               // counting mode; 3 (or its alias 7) is the square wave
  bool loaded_ = false;        // a count has been written in full since the control word
  bool highNext_ = false;      // access 3: the next byte of the count is the high one
  bool readHighNext_ = false;  // the same for reads
  std::uint16_t count_ = 0;    // the reload count; 0 stands for 65536
  std::uint16_t latched_ = 0;  // the count as the latch command caught it
  bool latchedValid_ = false;
  std::uint8_t gate_ = 0;        // port 0x61 bits 0..3 as written
  std::uint8_t readToggle_ = 0;  // bit 4 of port 0x61, the refresh flip-flop, changes each read
  double portTone_ = 0;          // frequency of the tone the ports sound, 0 when none
};

}  // namespace svc::detail
