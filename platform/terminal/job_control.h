#pragma once
// Whether stopping the program (Ctrl+Z) can work: the kernel refuses to stop an orphaned
// process group, one where no member has its parent in another group of the same session,
// the place of a job control shell that could continue it. That is the case of a program run
// by `sh -c` as a session's only job, as an SSH server's forced command is.
namespace platform::terminal {

bool canBeSuspended();

}  // namespace platform::terminal
