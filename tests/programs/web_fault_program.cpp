// A program for the pages' error path: it shows a line, waits for a key, then fails with an
// execution error. Built for the page (the test pages of the web build) and natively (its
// headless picture is the reference).
#include "services/services.h"

#if defined(__EMSCRIPTEN__)
#include "runner/web.h"
#else
#include "runner/run.h"
#endif

namespace {

void failOnKey(svc::Services& s) {
  s.startProgram();
  s.printText("PRESS A KEY");
  s.endLine();
  while (s.readKey().empty()) {
  }
  s.setColors(99);
}

}  // namespace

#if defined(__EMSCRIPTEN__)
int main() {
  return runner::runInPage(failOnKey);
}
#else
int main(int argc, char** argv) {
  return runner::runProgram(argc, argv, {"fault", "1.0", "fails on a key"}, failOnKey);
}
#endif
