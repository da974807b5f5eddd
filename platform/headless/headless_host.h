#pragma once
// The headless host: the live host core over a virtual clock, scripted keys, JSON and PNG
// snapshots at the stop, and a recording of the whole run on the virtual clock.
#include <memory>

#include "pc/host.h"
#include "platform/headless/headless_options.h"

namespace platform {

// While a headless host exists, SIGINT, SIGTERM and SIGHUP only set a flag, and the host's
// next call throws Stop{Signal, number}. Its finish() then writes no snapshot but completes
// the recording. Throws std::runtime_error (one line) when the recording cannot be started.
std::unique_ptr<pc::Host> makeHeadlessHost(const HeadlessOptions& options);

}  // namespace platform
