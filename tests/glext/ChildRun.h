// Runs a piece of a test in a forked child and collects its output and exit status: for code
// that ends the process (the entry-point stubs) or changes the program's one entry-point table.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "support/ScratchFiles.h"

namespace glexttest {

struct ChildRun {
  int status = -1;  // exit status (255 for exit(-1)), or -1 when the child did not exit normally
  std::string out, err;
};

// The child runs body and exits with 0 unless body ends it first.
template <typename Body>
ChildRun RunInChild(Body body) {
  zephtest::ScratchDir dir;
  const std::string outPath = dir / "out", errPath = dir / "err";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) _exit(126);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildRun r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = zephtest::ReadText(outPath);
  r.err = zephtest::ReadText(errPath);
  return r;
}

}  // namespace glexttest
