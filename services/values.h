#pragma once
// Randomness, the seconds clock and the built-in text table: the value services with state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/machine.h"

namespace svc::detail {

class Values {
 public:
  explicit Values(Machine& m) : m_(m) { resetRandom(); }

  void startProgram();
  void resetRandom();  // the start-up seed, and the value nextRandom(0) repeats
  // The generator's state becomes the single-precision bit pattern of `seed`.
  void seedRandom(double seed);
  double nextRandom(double x);
  double clockSeconds();

  void defineTextTable(std::string_view bytes);
  Text readTextItem(Where where);
  void rewindTextTable() { tablePosition_ = 0; }

  bool seedFromClock = false;  // startProgram seeds the generator from the clock

 private:
  Machine& m_;
  std::uint32_t randomState_ = 0;
  double lastRandom_ = 0;  // both set by resetRandom
  std::string textTable_;
  std::size_t tablePosition_ = 0;
};

}  // namespace svc::detail
