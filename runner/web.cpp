#include "runner/web.h"

#include <emscripten.h>

#include "platform/web/web_host.h"

namespace {
runner::ProgramBody program = nullptr;
}  // namespace

int runner::runInPage(ProgramBody body) {
  program = body;
  return 0;
}

// The page starts a run: when it has loaded, and from its "start again" button.
extern "C" EMSCRIPTEN_KEEPALIVE void webStart() {
  if (!program) return;
  runner::runOnHost(platform::makeWebHost(), [](svc::Services& services) {
    if (platform::pageShuffles()) services.seedRandomAtStart();
    program(services);
  });
}
