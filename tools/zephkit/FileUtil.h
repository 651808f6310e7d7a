// Whole-file reading for the zephkit subcommands; files are written through WriteFileSafely
// (platform/SafeWriter.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "perl/PerlHost.h"
#include "platform/SafeWriter.h"

// 0 when the file opens for reading and is no folder, else the errno value of why not (a
// folder: EISDIR), for a command's own "cannot open" text.
int Unreadable(const std::string& path);

// The path of `name` in the programs' data folder, share/zephkit under the folder above the
// one this program runs from ("" when the program cannot tell where it is). The build tree
// has the same layout as an installed tree.
std::string DataFile(const std::string& name);

// Reads a whole file; raises Error naming the file when it cannot.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);


// Where the loaders' progress lines go while a command loads (a sequence, a scene, every
// effect): standard error, so standard output holds only the command's own report; with
// `quiet` (-q) nowhere: standard output points at /dev/null while this lives and the loaders
// write there. Standard output is flushed and put back as it was on destruction.
class LoadingOutput {
 public:
  explicit LoadingOutput(bool quiet);
  ~LoadingOutput();
  LoadingOutput(const LoadingOutput&) = delete;
  LoadingOutput& operator=(const LoadingOutput&) = delete;

  PerlHost::Console Console() const { return saved >= 0 ? PerlHost::Console::StdOut : PerlHost::Console::StdErr; }
  std::FILE* Stream() const { return saved >= 0 ? stdout : stderr; }

 private:
  int saved = -1;  // standard output while it points at /dev/null
};
