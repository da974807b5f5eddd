#pragma once
// PC key events compared and printed in the tests' expectations.
#include <ostream>

#include "pc/keys.h"

namespace pc {
inline bool operator==(const KeyEvent& a, const KeyEvent& b) {
  return a.character == b.character && a.scan == b.scan;
}
inline std::ostream& operator<<(std::ostream& out, const KeyEvent& k) {
  return out << "{" << int{k.character} << ", 0x" << std::hex << int{k.scan} << std::dec << "}";
}
}  // namespace pc
