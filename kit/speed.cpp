#include "kit/speed.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace pc {

std::optional<Speed> parseSpeed(std::string_view text) {
  if (text == "instant") return Speed::instant();
  if (text == "period") return Speed::period();
  // Fixed notation only: digits with at most one point. Not every standard library reads
  // floating point with std::from_chars (the web build's does not); strtod reads the same text
  // alike in the C locale the programs run in.
  int points = 0, digits = 0;
  for (char c : text) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1 || text.size() > 64) return std::nullopt;
  const std::string copy(text);
  const double factor = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(factor) || factor <= 0 || factor > 1e6) return std::nullopt;
  return Speed{factor};
}

}  // namespace pc
