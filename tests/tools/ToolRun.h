// Runs zephkit as a real program (no shell) and captures what it printed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../resources/PackTestUtil.h"

extern char** environ;

namespace tooltest {

const std::string kTool = ZEPH_BIN_DIR "/zephkit";

struct ToolRun {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out, err;
};

inline std::string Slurp(const std::string& path) {
  const packtest::Bytes b = packtest::ReadFile(path);
  return std::string(b.begin(), b.end());
}

// zephkit with the arguments; its output goes through files of `dir`, removed afterwards.
inline ToolRun Zephkit(const packtest::ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), kTool);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const std::string outPath = dir / ".stdout", errPath = dir / ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ToolRun r;
  if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    r.out = Slurp(outPath);
    r.err = Slurp(errPath);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return r;
}

}  // namespace tooltest
