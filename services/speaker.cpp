// The speaker: the tone of `sound`, and the timer's channel 2 with the speaker gate as a period
// program programs them itself.
#include "services/speaker.h"

#include <cmath>

#include "pc/clock.h"
#include "services/cost.h"

namespace svc::detail {

void Speaker::sound(double frequency, double ticks, Where where) {
  if (!(frequency >= 37 && frequency <= 32767) || !(ticks >= 0 && ticks <= 65535)) fail(5, where);
  m_.busy(kPeriodCosts.call);
  portTone_ = 0;
  if (ticks == 0) {
    m_.host.startTone(0, 0);
    return;
  }
  // The tone the timer makes: its rate divided by the nearest whole divisor.
  const auto divisor = static_cast<unsigned>(std::lround(pc::kTimerHz / frequency));
  m_.host.startTone(pc::toneFrequency(divisor), ticks * pc::kSecondsPerTick);
}

void Speaker::writePort(int port, std::uint8_t value) {
  if (port == 0x43) {
    if (value >> 6 != 2) return;  // channels 0 and 1 and the read-back command: not modelled
    const int access = (value >> 4) & 3;
    if (access == 0) {
      latched_ = count_;
      latchedValid_ = true;
      readHighNext_ = false;
      return;
    }
    // A control word stops the channel until its new count is written.
    access_ = access;
    mode_ = (value >> 1) & 7;
    loaded_ = false;
    highNext_ = readHighNext_ = latchedValid_ = false;
  } else if (port == 0x42) {
    if (access_ == 1) {
      count_ = value;
      loaded_ = true;
    } else if (access_ == 2) {
      count_ = static_cast<std::uint16_t>(value << 8);
      loaded_ = true;
    } else if (!highNext_) {
      count_ = static_cast<std::uint16_t>((count_ & 0xFF00) | value);
      highNext_ = true;
    } else {
      count_ = static_cast<std::uint16_t>((count_ & 0x00FF) | value << 8);
      highNext_ = false;
      loaded_ = true;
    }
  } else if (port == 0x61) {
    gate_ = value & 15;
  }
  follow();
}

std::uint8_t Speaker::readPort(int port) {
  if (port == 0x42) {
    const std::uint16_t shown = latchedValid_ ? latched_ : count_;
    bool high = access_ == 2;
    if (access_ == 3) {
      high = readHighNext_;
      readHighNext_ = !readHighNext_;
      if (!readHighNext_) latchedValid_ = false;  // both bytes read: the latch lets go
    } else {
      latchedValid_ = false;
    }
    return static_cast<std::uint8_t>(high ? shown >> 8 : shown & 255);
  }
  // Port 0x61: the gate bits as written, bit 4 the refresh flip-flop (it changes between any two
  // reads, so a delay loop waiting on it ends), bit 5 the channel's output.
  readToggle_ ^= 0x10;
  const std::uint8_t output = sounding() ? static_cast<std::uint8_t>(readToggle_ << 1) : 0x20;
  return static_cast<std::uint8_t>(gate_ | readToggle_ | output);
}

void Speaker::silence() {
  if (portTone_ == 0) return;
  portTone_ = 0;
  m_.host.startTone(0, 0);
}

bool Speaker::sounding() const {
  return (gate_ & 3) == 3 && loaded_ && (mode_ & 3) == 3;
}

double Speaker::portFrequency() const {
  return pc::toneFrequency(count_ == 0 ? 65536u : count_);
}

void Speaker::follow() {
  const double frequency = sounding() ? portFrequency() : 0;
  if (frequency == portTone_) return;
  portTone_ = frequency;
  m_.host.startTone(frequency, frequency > 0 ? pc::kToneUntilStopped : 0);
}

}  // namespace svc::detail
