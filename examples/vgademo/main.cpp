/*
 * Passes the demonstration to the command-line runner.
 */
#include "runner/run.h"
#include "vgademo/vgademo.h"

int main(int argc, char** argv) {
  // The lambda keeps runDemo's default sound = true, which a function pointer would lose.
  return runner::runProgram(argc, argv,
                            {"vgademo", RELEASE, "a demonstration of the 256-colour screen"},
                            [](svc::Services& s) { vgademo::runDemo(s); });
}
