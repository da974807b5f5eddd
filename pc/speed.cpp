/*
 * Turns text into a Speed: one of two words, or a decimal factor.
 */
#include "pc/speed.h"

#include <charconv>
#include <cmath>

namespace pc {

std::optional<Speed> parseSpeed(std::string_view text) {
  if (text == "instant") return Speed::instant();
  if (text == "period") return Speed::period();
  double factor = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, factor, std::chars_format::fixed);
  // The whole text must be the number: "2x" and "1e3" leave characters over and are refused.
  if (error != std::errc{} || at != end || !std::isfinite(factor) || factor <= 0 || factor > 1e6)
    return std::nullopt;
  return Speed{factor};
}

}  // namespace pc
