#pragma once
// Environment variables the window host reads: set means set and not empty.
#include <cstdlib>

namespace platform::window {

// The value of `name`, or null when it is unset or empty.
inline const char* envValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

inline bool envSet(const char* name) {
  return envValue(name) != nullptr;
}

}  // namespace platform::window
