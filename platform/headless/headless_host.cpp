#include "platform/headless/headless_host.h"

namespace platform {

std::unique_ptr<Host> makeHeadlessHost(const HeadlessOptions&) { return nullptr; }

}  // namespace platform
