#pragma once
// The hosts' lines on standard error. Each starts with the program's name, as every line the
// programs write there does, so that a line in a log says who wrote it. One channel for the
// process: the live host core names the program, and a thread without the host at hand (the
// window's audio or display watch) writes through the same.
#include <string_view>

namespace pc {

// The name the lines start with; until it is set, the process's own name.
void setMessageName(std::string_view name);

// Writes "NAME: line" and a line end to standard error, in one write, so that lines from two
// threads do not mix.
void say(std::string_view line);

}  // namespace pc
