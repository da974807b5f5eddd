/*
 * Prints a not-ready notice to stderr and returns 2.
 */
#include "platform/run.h"

#include <cstdio>

namespace platform {

int runProgram(int, char**, const ProgramInfo& info, ProgramBody) {
  std::fprintf(stderr, "%s: not ready yet\n", info.name.c_str());
  return 2;
}

}  // namespace platform
