#include "platform/window/messages.h"

#include <utility>

#include "kit/escaped.h"
#include "platform/window/environment.h"

namespace platform::window {

std::string namedDisplays() {
  std::string named;
  for (const auto& [variable, kind] : {std::pair{"DISPLAY", "X"}, {"WAYLAND_DISPLAY", "Wayland"}}) {
    const char* value = envValue(variable);
    if (value == nullptr) continue;
    if (!named.empty()) named += " or ";
    // A value from the environment: its control bytes written out, at most 200 bytes of it.
    constexpr std::size_t kShownBytes = 200;
    const std::string_view given(value);
    named += std::string("the ") + kind + " display \"" +
             pc::escaped(given.substr(0, kShownBytes)) +
             (given.size() > kShownBytes ? "...\"" : "\"");
  }
  return named.empty() ? "a display" : named;
}

}  // namespace platform::window
