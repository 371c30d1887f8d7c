// Runs a piece of a test in a forked child with its standard error captured, for library
// routines that end the process (fatal diagnostics, usage reports).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tessu::test {

struct Exit {
  int status;       // the child's exit status, or -1 when it did not exit normally
  std::string err;  // what it wrote to standard error
};

// Calls f() in a child; a child that returns from f() exits with 100.
template <typename F>
Exit capture_exit(F f) {
  std::fflush(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {-1, "pipe failed"};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    f();
    std::fflush(stderr);
    _exit(100);
  }
  close(fds[1]);
  std::string err;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, err};
}

}  // namespace tessu::test
