#pragma once
/// @file
/// The exit statuses of the programs, and the rule that picks one at the end of a run.
#include <string_view>

namespace pc {

inline constexpr int kExitOk = 0;  ///< the program ended, or a headless limit stopped it
inline constexpr int kExitExecutionError = 1;  ///< the program ended with an execution error
inline constexpr int kExitUsage = 2;        ///< bad command line, output not writable, no display
inline constexpr int kExitFailure = 3;      ///< out of memory or an internal fault; nothing written
inline constexpr int kExitDisplayLost = 4;  ///< the window's display went away during the run
inline constexpr int kExitSignalBase = 128;  ///< 128 + N: the run was ended by signal N

/// Every status with its meaning, as --help and the manual list them.
struct ExitStatusMeaning {
  std::string_view status;   ///< the status as shown: a number, or "128+N"
  std::string_view meaning;  ///< what it means, one line
};
/// The exit statuses with their meanings, in order.
inline constexpr ExitStatusMeaning kExitStatuses[] = {
    {"0", "the program ended, or a headless limit stopped it"},
    {"1", "the program ended with an execution error"},
    {"2", "a bad command line, an unwritable output, no display or no terminal"},
    {"3", "the run failed (out of memory, internal fault); no output written"},
    {"4", "the connection to the window's display was lost during the run"},
    {"128+N", "the run was ended by signal N (for example 130 for SIGINT)"},
};

}  // namespace pc
