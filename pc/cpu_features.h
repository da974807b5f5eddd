#pragma once
// The vector instructions the pixel kernels (blocks, fill, picture conversion, window scaling)
// may use. Each kernel family asks at every call and takes its widest path at or below the
// level; PCSCREENS_SIMD caps it, so that the plainer paths can be run and compared.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// Each level includes the ones before it.
enum class Simd : std::uint8_t { off, sse2, ssse3, avx2 };

// The levels' names, plainest first, as PCSCREENS_SIMD takes them.
inline constexpr std::string_view kSimdNames[] = {"off", "sse2", "ssse3", "avx2"};

inline std::string_view simdName(Simd level) {
  return kSimdNames[static_cast<int>(level)];
}

// The level a name stands for; nothing for any other text.
std::optional<Simd> parseSimd(std::string_view name);

// What this processor offers (in a WebAssembly build: what the build was compiled for).
Simd processorSimd();

// The level of an environment value on a processor offering `processor`: the named level
// capped to the processor's; unset or empty: the processor's. An unknown value is ignored,
// and `warning` is set to one line saying so (the value escaped and shortened).
Simd chooseSimd(const char* value, Simd processor, std::string& warning);

// The level the kernels use: chosen from PCSCREENS_SIMD when the program starts (an unknown
// value is reported on stderr then), or as set by useSimd.
Simd cpuFeatures();

// Makes the kernels use `level`, capped to the processor's, from now on; returns the level they
// used before. Tests run each kernel at every level this way.
Simd useSimd(Simd level);

}  // namespace pc
