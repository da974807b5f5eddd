#include "platform/window/messages.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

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

std::string escaped(std::string_view text) {
  constexpr std::size_t kShownBytes = 200;
  std::string out;
  for (const char byte : text.substr(0, kShownBytes)) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c >= 0x7F || c == '\\' || c == '"') {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += byte;
    }
  }
  if (text.size() > kShownBytes) out += "...";
  return out;
}

std::string namedDisplays() {
  std::string named;
  for (const auto& [variable, kind] : {std::pair{"DISPLAY", "X"}, {"WAYLAND_DISPLAY", "Wayland"}}) {
    const char* value = envValue(variable);
    if (value == nullptr) continue;
    if (!named.empty()) named += " or ";
    named += std::string("the ") + kind + " display \"" + escaped(value) + "\"";
  }
  return named.empty() ? "a display" : named;
}

}  // namespace platform::window
