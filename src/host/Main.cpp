// Program entry. Built twice: zephview, the presentation player (presentation mode, the
// command line ignored), and zephview-dev, the developer viewer (viewer keys and menu, and
// options to play another production).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/Entry.h"

int main(int argc, char** argv) {
  PlayerOptions options;
#if ZEPH_RELEASE_MODE
  (void)argc;
  (void)argv;
  options.releaseMode = true;
#else
  options.releaseMode = false;
  bool wantHelp = false;
  std::string error;
  if (!ParseDevArguments(argc, argv, options, wantHelp, error)) {
    std::fprintf(stderr, "zephview-dev: %s\n%s", error.c_str(), kDevUsage);
    return 2;
  }
  if (wantHelp) {
    std::fputs(kDevUsage, stdout);
    if (std::fflush(stdout) != 0) {
      std::fprintf(stderr, "zephview-dev: cannot write to standard output (%s)\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }
#endif
  return RunPlayer(options);
}
