#include "pc/cpu_features.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {

// Longest part of an unknown value repeated in the warning.
constexpr std::size_t kShownBytes = 32;

// `text` for a message: control bytes and bytes beyond ASCII as \xNN, cut after kShownBytes.
std::string shown(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kShownBytes; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F || c == '\\' || c == '"') {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > kShownBytes) out += "...";
  return out;
}

Simd fromEnvironment() {
  std::string warning;
  const Simd level = chooseSimd(std::getenv("PCSCREENS_SIMD"), processorSimd(), warning);
  if (!warning.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, warning.c_str());
    // Ignored from here on: the window module has a copy of this code of its own, which reads
    // the environment again when it is loaded and would repeat the line.
    unsetenv("PCSCREENS_SIMD");
  }
  return level;
}

// The level in use; `unset` until the first question (the environment is read once).
constexpr auto kUnset = static_cast<Simd>(0xFF);
std::atomic<Simd> chosen{kUnset};

Simd chooseOnce() {
  static const Simd level = fromEnvironment();
  Simd expected = kUnset;
  chosen.compare_exchange_strong(expected, level, std::memory_order_relaxed);
  return chosen.load(std::memory_order_relaxed);
}

// Read before main, so that a warning comes before any host takes over the terminal.
[[maybe_unused]] const Simd kAtStart = chooseOnce();

}  // namespace

std::optional<Simd> parseSimd(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kSimdNames)); ++i)
    if (name == kSimdNames[i]) return static_cast<Simd>(i);
  return std::nullopt;
}

Simd processorSimd() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const Simd level = (__builtin_cpu_init(), __builtin_cpu_supports("avx2")) ? Simd::avx2
                            : __builtin_cpu_supports("ssse3")                      ? Simd::ssse3
                                                                                   : Simd::sse2;
  return level;
#elif defined(__SSSE3__)
  return Simd::ssse3;
#elif defined(__SSE2__)
  return Simd::sse2;
#else
  return Simd::off;
#endif
}

Simd chooseSimd(const char* value, Simd processor, std::string& warning) {
  warning.clear();
  if (value == nullptr || *value == '\0') return processor;
  const std::optional<Simd> named = parseSimd(value);
  if (!named) {
    warning =
        "PCSCREENS_SIMD: unknown level \"" + shown(value) + "\" ignored (avx2, ssse3, sse2 or off)";
    return processor;
  }
  return std::min(*named, processor);
}

Simd cpuFeatures() {
  const Simd level = chosen.load(std::memory_order_relaxed);
  return level != kUnset ? level : chooseOnce();
}

Simd useSimd(Simd level) {
  chooseOnce();
  return chosen.exchange(std::min(level, processorSimd()), std::memory_order_relaxed);
}

}  // namespace pc
