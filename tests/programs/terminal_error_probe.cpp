// A program that writes a line and then meets an execution error (an integer overflow), for
// the terminal tests of how an error leaves the terminal.
#include "runner/run.h"
#include "services/services.h"

namespace {

void overflow(svc::Services& s) {
  s.startProgram();
  s.clearScreen();
  s.printText("about to overflow");
  s.endLine();
  s.toInteger(32767.5);
}

}  // namespace

int main(int argc, char** argv) {
  return runner::runProgram(argc, argv, {"error_probe", "1.0", "an execution error"}, overflow);
}
