#include "platform/terminal/job_control.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace platform::terminal {

namespace {

// The parent of a process, from /proc/PID/stat: "pid (name) state ppid ..." where the name
// may hold any bytes, parentheses and spaces included.
std::optional<pid_t> parentOf(pid_t pid) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buffer[n] = '\0';
  const char* end = std::strrchr(buffer, ')');
  char state = 0;
  int parent = 0;
  if (!end || std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return std::nullopt;
  return static_cast<pid_t>(parent);
}

}  // namespace

bool canBeSuspended() {
  const pid_t group = getpgrp(), session = getsid(0);
  // The ancestors in this group, up to the first outside it: a job control shell when it is
  // in this session. Other members of the group are usually children of the same shell.
  pid_t parent = getppid();
  for (int step = 0; step < 64 && parent > 0; ++step) {
    const pid_t parentGroup = getpgid(parent);
    if (parentGroup < 0) return false;
    if (parentGroup != group) return getsid(parent) == session;
    const std::optional<pid_t> next = parentOf(parent);
    // Without /proc the stop is tried; the kernel refuses it if it must.
    if (!next) return true;
    parent = *next;
  }
  return false;
}

}  // namespace platform::terminal
