#pragma once
// This toolchain's standard library has no std::bit_cast yet: a stand-in from the compiler's
// builtin, forced into every source of the web build.
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
