#pragma once
/// @file
/// Starts a program in the host its command line names and turns its end into an exit status.
#include <functional>
#include <memory>
#include <string>

#include "pc/host.h"
#include "services/services.h"

/// A program's entry points: runProgram for the command, runInPage for the page.
namespace runner {

/// What the runner tells about a program: in --help, --version and the window's title.
struct ProgramInfo {
  std::string name;          ///< the executable's name, also the window title
  std::string version;       ///< shown by --version
  std::string summary;       ///< one line for --help
  bool drawsRandom = false;  ///< offers --shuffle: the program draws random numbers
  /// The keys of play, for the "Keys" section of --help: lines of at most 78 characters, each
  /// ending in a newline; empty: no section.
  std::string keys = {};
};

/// A program: its statements, run once on the machine it is given (which has not started yet:
/// its first call is startProgram). It returns by endProgram or an execution error.
using ProgramBody = std::function<void(svc::Services& services)>;

/// Reads the command line (the common options and those of each host), builds the chosen host,
/// runs the program and returns the exit status (see pc/exit_status.h): a program's `main` is
/// `return runner::runProgram(argc, argv, {"name", RELEASE, "a summary"}, body);`, RELEASE
/// being the version pcscreens_add_program defines. A bad command line prints the usage and
/// returns 2; --help and --version print and return 0 without running the program.
int runProgram(int argc, char** argv, const ProgramInfo& info, const ProgramBody& body);

/// Runs the program on a host made by the caller (an entry point that builds its own host) and
/// returns the exit status: the host's, or the process dies of a stop signal that came. An
/// exception other than the program's end (out of memory outside the program's own error 7, an
/// internal fault) ends the run with one line naming `programName` and kExitFailure.
int runOnHost(std::unique_ptr<pc::Host> host, const ProgramBody& body,
              const std::string& programName = "program");

}  // namespace runner
