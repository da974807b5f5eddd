#include "platform/window/window_host.h"

namespace platform {

std::unique_ptr<Host> makeWindowHost(const WindowOptions&, const std::string&,
                                     std::string& error) {
  error = "the window host is not built yet; use --headless";
  return nullptr;
}

}  // namespace platform
