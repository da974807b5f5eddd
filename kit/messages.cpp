#include "kit/messages.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

namespace pc {

namespace {

std::mutex nameLock;  // the display watch may speak from the display library's error handler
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
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace pc
