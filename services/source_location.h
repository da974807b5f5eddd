#pragma once
// std::source_location for every compiler the project supports. clang 14 cannot compile the
// standard library's class (it lacks the builtin the header needs), so it gets this stand-in
// made of the builtins clang 14 does have, and so does a standard library without the header
// (the WebAssembly toolchain's). Only the members the services use are provided.
#if __has_include(<source_location>)
#include <source_location>
#endif

#if !__has_include(<source_location>) || \
    (defined(__clang__) && !__has_builtin(__builtin_source_location))
#include <cstdint>

namespace std {
struct source_location {
  static constexpr source_location current(uint_least32_t line = __builtin_LINE(),
                                           const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION()) noexcept {
    source_location where;
    where.line_ = line;
    where.file_ = file;
    where.function_ = function;
    return where;
  }
  constexpr uint_least32_t line() const noexcept { return line_; }
  constexpr uint_least32_t column() const noexcept { return 0; }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  uint_least32_t line_ = 0;
  const char* file_ = "";
  const char* function_ = "";
};
}  // namespace std
#endif
