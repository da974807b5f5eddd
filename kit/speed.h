#pragma once
// How fast a host lets the program's drawing go: at once, or at the pace of the period PC the
// services' cost model describes (Screen::busySeconds), scaled by a factor.
#include <optional>
#include <string_view>

namespace pc {

struct Speed {
  double factor = 0;  // 0: instant; 1: the period PC; 2: twice as fast, 0.5: half as fast

  static constexpr Speed instant() { return {0}; }
  static constexpr Speed period() { return {1}; }
  bool isInstant() const { return factor == 0; }
  // Seconds a host lets pass for `busySeconds` of period-PC work.
  double seconds(double busySeconds) const { return isInstant() ? 0 : busySeconds / factor; }
};

// "instant", "period", or a positive number (the factor), up to 1e6; nothing otherwise.
std::optional<Speed> parseSpeed(std::string_view text);

}  // namespace pc
