#include "platform/window/messages.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "kit/escaped.h"
#include "platform/window/environment.h"

namespace platform::window {

namespace {

std::mutex nameLock;  // the display watch may speak from the library's error handler
std::string messageName;

}  // namespace

void setMessageName(std::string_view name) {
  const std::lock_guard<std::mutex> hold(nameLock);
  messageName = name;
}

void say(std::string_view line) {
  std::string text;
  {
    const std::lock_guard<std::mutex> hold(nameLock);
    text = messageName.empty() ? program_invocation_short_name : messageName;
  }
  text += ": ";
  text += line;
  text += '\n';
  // One write, so that lines from two threads do not mix.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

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
